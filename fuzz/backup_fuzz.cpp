// UPDX_get_bios_image, the backup, with any size word and with the n-th
// mapping, allocation or SMI of the call failed (the input chooses), the
// secure-flash service set up from scratch for every input. A success
// hands over the flash byte for byte and sets the size to the image's; a
// failure answers a documented code and changes neither the buffer nor the
// size. Afterwards nothing is left mapped or allocated but the buffers the
// secure-flash service keeps (released before the next input).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "include/romwriter.h"

#include "fuzz/support/board_logs.h"
#include "fuzz/support/fresh_platform.h"
#include "fuzz/support/fresh_secure_flash.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "sim/core/board.h"
#include "sim/core/profile.h"
#include "sim/devices/flash/flash_chip.h"

namespace {

constexpr std::uint32_t kBackupResults[] = {UPDX_RESULT_SUCCESS,
                                            UPDX_RESULT_FLASH_WINDOW,
                                            UPDX_RESULT_TOP_WINDOW,
                                            UPDX_RESULT_SECURE_FLASH_SETUP,
                                            UPDX_RESULT_DATA_BUFFER_ADDRESS,
                                            UPDX_RESULT_COMMAND_BLOCK_ADDRESS,
                                            UPDX_RESULT_DATA_BUFFER_MAPPING,
                                            UPDX_RESULT_COMMAND_BLOCK_MAPPING,
                                            UPDX_RESULT_BACKUP_REFUSED};
constexpr std::uint8_t kUntouched = 0xA5;
constexpr std::uint32_t kServicePort = 0xB2;

struct Fixture {
    std::vector<std::uint8_t> flash;
    std::vector<std::uint8_t> buffer;
    std::vector<std::uint8_t> untouched; // the buffer as handed in
};

Fixture &TheFixture()
{
    static Fixture fixture = [] {
        sim::Board &board = sim::Board::Instance();
        // No secure-flash policy: a policy refuses every backup.
        board.Configure(sim::ParseProfile(R"({"extends": "default", "secureFlash": {"policy": false}})"));
        Fixture f;
        f.flash = board.Get<sim::FlashChip>().Bytes();
        f.buffer.assign(UPDX_IMAGE_SIZE, kUntouched);
        f.untouched = f.buffer;
        return f;
    }();
    return fixture;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fixture &f = TheFixture();
    sim::Board &board = sim::Board::Instance();
    FuzzInput input(data, size);

    // Sizes near the image's are the interesting ones.
    const std::uint32_t sizeWord = UPDX_IMAGE_SIZE - 8 + input.Take<std::uint8_t>() % 16 +
                                   ((input.Take<std::uint8_t>() & 0x80) != 0 ? input.Take<std::uint32_t>() : 0);
    board.Faults().Clear();
    const std::uint8_t fault = input.Take<std::uint8_t>();
    const std::uint8_t nth = 1 + input.Take<std::uint8_t>() % 16;
    switch (fault % 4) {
    case 1:
        board.Faults().FailMapping(sim::CallWindow::At(nth));
        break;
    case 2:
        board.Faults().FailAllocation(sim::CallWindow::At(nth));
        break;
    case 3:
        board.Faults().DropPortWrites(kServicePort, sim::CallWindow::At(nth));
        break;
    default:
        break;
    }

    ForgetPlatformCaches();
    ForgetSecureFlash();
    std::uint32_t reported = sizeWord;
    const std::uint32_t result = UPDX_get_bios_image(f.buffer.data(), &reported);
    FuzzCheck(std::find(std::begin(kBackupResults), std::end(kBackupResults), result) != std::end(kBackupResults),
              "an undocumented result");
    FuzzCheck(std::memchr(UPDX_message, 0, sizeof UPDX_message) != nullptr, "the status text is not terminated");
    if (result == UPDX_RESULT_SUCCESS) {
        FuzzCheck(sizeWord >= UPDX_IMAGE_SIZE, "a buffer smaller than the image was filled");
        FuzzCheck(reported == UPDX_IMAGE_SIZE, "the size is not the image's after a success");
        FuzzCheck(std::memcmp(f.buffer.data(), f.flash.data(), UPDX_IMAGE_SIZE) == 0,
                  "the backup differs from the flash");
        std::memcpy(f.buffer.data(), f.untouched.data(), UPDX_IMAGE_SIZE);
    } else {
        FuzzCheck(reported == sizeWord, "the size was written on a failure");
        FuzzCheck(std::memcmp(f.buffer.data(), f.untouched.data(), UPDX_IMAGE_SIZE) == 0,
                  "the buffer was written on a failure");
    }
    ForgetSecureFlash();
    const sim::AccountingReport report = board.Accounting();
    FuzzCheck(report.Clean(), "a mapping or allocation was left open, or a release matched nothing");
    ClearBoardLogs(board);
    return 0;
}

std::vector<FuzzSeed> FuzzSeeds()
{
    std::vector<FuzzSeed> seeds;
    const auto seed = [&](const char *name, std::uint8_t sizeStep, std::uint8_t fault, std::uint8_t nth) {
        seeds.push_back({name, {sizeStep, 0, fault, nth}});
    };
    seed("exact-size", 8, 0, 0);
    seed("one-byte-short", 7, 0, 0);
    seed("larger", 15, 0, 0);
    seed("flash-window-fails", 8, 1, 0);
    seed("third-mapping-fails", 8, 1, 2);
    seed("allocation-fails", 8, 2, 0);
    seed("begin-smi-dropped", 8, 3, 1);
    return seeds;
}
