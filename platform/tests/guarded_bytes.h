// Test bytes that end where a mapping ends: the page behind them is mapped
// without access, so a read past their end faults, in every tree (the
// sanitizer trees would see it as well; the plain trees see it only so).
#ifndef PLATFORM_TESTS_GUARDED_BYTES_H
#define PLATFORM_TESTS_GUARDED_BYTES_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

class GuardedBytes {
public:
    GuardedBytes()
        : page_(size_t(sysconf(_SC_PAGESIZE))),
          base_(static_cast<uint8_t *>(mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)))
    {
        if (base_ == MAP_FAILED || mprotect(base_ + page_, page_, PROT_NONE) != 0)
            std::abort();
        for (size_t i = 0; i < page_; ++i)
            base_[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    ~GuardedBytes() { munmap(base_, 2 * page_); }
    GuardedBytes(const GuardedBytes &) = delete;
    GuardedBytes &operator=(const GuardedBytes &) = delete;

    // The last n bytes before the guard page (n at most a page).
    uint8_t *EndingAtGuard(size_t n) const { return base_ + page_ - n; }

private:
    size_t page_;
    uint8_t *base_;
};

#endif
