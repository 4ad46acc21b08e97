// A folder of its own for one test, removed afterwards.
#ifndef SIM_TESTS_TEMP_FOLDER_H
#define SIM_TESTS_TEMP_FOLDER_H

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

// The path joins process id, suite and test name, so parallel runs stay apart, but two instances
// within one test would share it. Copying is disabled because each destructor deletes the folder.
class TempFolder {
public:
    TempFolder()
    {
        // Null outside a running test, so construct this only inside one.
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() / ("sim_tests_" + std::to_string(::getpid()) + "_" +
                                                          test->test_suite_name() + "_" + test->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &Path() const { return path_; }

private:
    std::filesystem::path path_;
};

#endif
