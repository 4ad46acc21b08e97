// The built update library loaded as a host loads it: its exports found by
// name, and a table of board states and capsules with the code, the text
// and the block count each must give. The same table runs against both
// builds (each tree loads its own), so the two widths answer alike.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "include/romwriter.h"

#include "capsule/capsule_format.h"
#include "include/simboard_control.h"
#include "tests/support/fresh_process.h"

namespace {

// Checks the built library through its exported names, the way a host program meets it. Loaded()
// opens the library once and keeps its function pointers and the addresses of its exported
// variables. The table test then walks Cases() and gives each case a forked child, which
// configures the simulated board, sets the caller id, makes the calls and compares the return
// code, the message text and the block count. The board has to be configured before a capsule is
// built, because the capsule is made from the flash contents of that moment.
struct Library {
    void *handle = nullptr;
    UpdxCheckBiosImage check = nullptr;
    UpdxUpdateBiosFirmware update = nullptr;
    UpdxGetBiosImage getImage = nullptr;
    UpdxCheckBiosSwVersion swVersion = nullptr;
    uint32_t *callerId = nullptr;
    int32_t *blockCount = nullptr;
    char *message = nullptr;
};

// A missing export fails the running test by name but does not stop it, and the caller gets null.
// T is taken on trust by the cast, so it must match the export's real type.
template <typename T>
T Symbol(void *handle, const char *name)
{
    void *symbol = dlsym(handle, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<T>(symbol);
}

// Loaded once; every case runs in a fresh child, so each starts from the
// library's initial state.
const Library &Loaded()
{
    // RTLD_NOW makes an unresolved reference fail here in dlopen instead of in the middle of a
    // case. When the open fails, the early return leaves every pointer null and skips the lookups,
    // and both tests stop on the null handle.
    static const Library library = [] {
        Library l;
        l.handle = dlopen(ROMWRITER_PATH, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(l.handle, nullptr) << dlerror();
        if (l.handle == nullptr)
            return l;
        l.check = Symbol<UpdxCheckBiosImage>(l.handle, "UPDX_check_bios_image");
        l.update = Symbol<UpdxUpdateBiosFirmware>(l.handle, "UPDX_update_bios_firmware");
        l.getImage = Symbol<UpdxGetBiosImage>(l.handle, "UPDX_get_bios_image");
        l.swVersion = Symbol<UpdxCheckBiosSwVersion>(l.handle, "UPDX_check_bios_sw_version");
        l.callerId = Symbol<uint32_t *>(l.handle, "UPDX_caller_id");
        l.blockCount = Symbol<int32_t *>(l.handle, "UPDX_block_count");
        // For a variable dlsym gives its address. The message is a character array, so that
        // address is already the text, while the caller id and the block count have to be
        // dereferenced.
        l.message = Symbol<char *>(l.handle, "UPDX_message");
        return l;
    }();
    return library;
}

// Wraps the board's current flash contents, so without a change the capsule carries the image the
// board already holds. The change edits the image before it is wrapped, whereas a case's
// changeCapsule edits the finished capsule, header included.
std::vector<uint8_t> BoardCapsule(const std::function<void(std::vector<uint8_t> &)> &change = {})
{
    std::vector<uint8_t> image(capsule::kImageSize);
    SimBoard_ReadFlash(image.data(), uint32_t(image.size()));
    if (change)
        change(image);
    return capsule::MakeCapsule(image);
}

// Writes the value low byte first and expects at + 3 to lie inside the vector. For example,
// 0x1801001 at 24 stores 01 10 80 01 in bytes 24 to 27.
void Put32(std::vector<uint8_t> &bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

// With kCheckThenUpdate the update runs only after a successful check, otherwise the check's own
// code is compared. kBackup builds no capsule.
enum class Call { kCheck, kCheckThenUpdate, kBackup };

struct LibraryCase {
    const char *name;
    const char *profile; // JSON over the built-in board; null: the built-in board
    uint32_t callerId;
    uint32_t flags;
    // Empty leaves the capsule as built.
    std::function<void(std::vector<uint8_t> &capsule)> changeCapsule;
    Call call;
    uint32_t code;
    // Compared in full, so trailing spaces and the library's own spelling count.
    const char *message;
    int32_t blockCount;
};

const std::vector<LibraryCase> &Cases()
{
    // Most rows differ from the plain validation row in one input, so a changed answer points at
    // its cause. The offset row sets bytes 28 and 29 to 01 10, which read low byte first give
    // 0x1001, one more than the 0x1000 at which the tampered row finds the image. The two update
    // rows differ only in the caller id and both return success, so only the text and the count
    // tell them apart.
    static const std::vector<LibraryCase> cases = {
        {"caller refused", nullptr, 0xFFFFFFFF, 0, {}, Call::kCheck, UPDX_RESULT_TOP_WINDOW, "", 0},
        {"validation", nullptr, UPDX_CALLER_KIND_D, 0, {}, Call::kCheck, UPDX_RESULT_SUCCESS,
         "Image validation sucessfully completed. ", 4052},
        {"bad guid", nullptr, UPDX_CALLER_KIND_D, 0, [](std::vector<uint8_t> &c) { c[3] ^= 1; }, Call::kCheck,
         UPDX_RESULT_NOT_A_CAPSULE, "The file format is not correct. Ensure that the filename extension is .CAP.",
         0},
        {"size field", nullptr, UPDX_CALLER_KIND_D, 0, [](std::vector<uint8_t> &c) { Put32(c, 24, 0x1801001); },
         Call::kCheck, UPDX_RESULT_CAPSULE_NOT_LOADED, "Failed to securely load BIOS.", 0},
        {"image offset past the end", nullptr, UPDX_CALLER_KIND_D, 0,
         [](std::vector<uint8_t> &c) { c[28] = 0x01; c[29] = 0x10; }, Call::kCheck, UPDX_RESULT_BAD_IMAGE_OFFSET,
         "The image offset in the capsule header is not valid.", 0},
        {"tampered image", nullptr, UPDX_CALLER_KIND_D, 0, [](std::vector<uint8_t> &c) { c[0x1000 + 0x900000] ^= 1; },
         Call::kCheck, UPDX_RESULT_SECURITY_REFUSED, "Security verification failed.", 0},
        {"identical update", nullptr, UPDX_CALLER_KIND_D, 0, {}, Call::kCheckThenUpdate, UPDX_RESULT_SUCCESS,
         "BIOS update successfully completed. ", 0},
        {"early end", nullptr, UPDX_CALLER_KIND_B, 0, {}, Call::kCheckThenUpdate, UPDX_RESULT_SUCCESS,
         "Image integrity check failed.", 4052},
        {"no policy", R"({"extends": "default", "secureFlash": {"policy": false}})", UPDX_CALLER_KIND_D, 0, {}, Call::kCheck, UPDX_RESULT_SECURITY_REFUSED,
         "Image integrity check failed.", 0},
        {"backup refused", nullptr, UPDX_CALLER_KIND_D, 0, {}, Call::kBackup, UPDX_RESULT_BACKUP_REFUSED,
         "BIOS backup is not supported due to security policy.", 0},
        {"backup", R"({"extends": "default", "secureFlash": {"policy": false}})", UPDX_CALLER_KIND_D, 0, {}, Call::kBackup, UPDX_RESULT_SUCCESS,
         "Image read successfully completed.", 0},
    };
    return cases;
}

TEST(LoadedLibrary, AnswersEveryCaseWithItsCodeTextAndCount)
{
    // This first use loads the library in the parent, so each child inherits it already mapped and
    // still untouched by any case.
    ASSERT_NE(Loaded().handle, nullptr);
    for (const LibraryCase &c : Cases()) {
        SCOPED_TRACE(c.name);
        InFreshProcess([&c] {
            const Library &l = Loaded();
            std::string profile;
            if (c.profile != nullptr) {
                // The process id is the child's, which keeps the profile files of different cases
                // apart.
                profile = testing::TempDir() + "romwriter-profile-" + std::to_string(getpid()) + ".json";
                FILE *file = std::fopen(profile.c_str(), "w");
                std::fputs(c.profile, file);
                std::fclose(file);
            }
            // Comes before every library call and flash read of the case, since both depend on the
            // configured board. Null selects the built-in board.
            ASSERT_EQ(SimBoard_Configure(c.profile != nullptr ? profile.c_str() : nullptr, nullptr), 1u)
                << SimBoard_LastError();
            *l.callerId = c.callerId;
            uint32_t code = 0;
            if (c.call == Call::kBackup) {
                std::vector<uint8_t> buffer(UPDX_IMAGE_SIZE);
                uint32_t size = UPDX_IMAGE_SIZE;
                code = l.getImage(buffer.data(), &size);
                if (code == UPDX_RESULT_SUCCESS) {
                    // Only a successful backup is compared with the flash; a refused one is judged
                    // by code, text and count.
                    std::vector<uint8_t> flash(UPDX_IMAGE_SIZE);
                    SimBoard_ReadFlash(flash.data(), UPDX_IMAGE_SIZE);
                    EXPECT_TRUE(buffer == flash);
                }
            } else {
                std::vector<uint8_t> capsule = BoardCapsule();
                if (c.changeCapsule)
                    c.changeCapsule(capsule);
                code = l.check(capsule.data(), 0, c.flags);
                if (c.call == Call::kCheckThenUpdate && code == UPDX_RESULT_SUCCESS)
                    code = l.update(capsule.data(), 0, c.flags);
            }
            EXPECT_EQ(code, c.code) << std::hex << code;
            EXPECT_STREQ(l.message, c.message);
            EXPECT_EQ(*l.blockCount, c.blockCount);
            if (!profile.empty())
                std::remove(profile.c_str());
        });
    }
}

// Needs no board setup or caller id, so it runs in the test's own process.
TEST(LoadedLibrary, VersionCallAnswersOne)
{
    ASSERT_NE(Loaded().handle, nullptr);
    EXPECT_EQ(Loaded().swVersion(), 1u);
}

} // namespace
