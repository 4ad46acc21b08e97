// The firmware image the board ships with, built by code: 0xFF where the
// flash is erased, firmware volumes at the five offsets the firmware
// expects, the NVRAM store, the "SICF" area with its records, the "BSA_"
// block of the board and the "$BOOTEFI$" tag block with the board identity
// in the top megabyte.
#ifndef SIM_DEVICES_FLASH_DEFAULT_IMAGE_H
#define SIM_DEVICES_FLASH_DEFAULT_IMAGE_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

struct FlashImageConfig {
    std::string model = "MODEL-TK77-B-R5";
    std::string customer = "ZENT";
    std::string project = "Q7R42";
    std::uint8_t refusal = 0; // byte 11 of the tag block: non-zero refuses updates
    bool tagBlock = true;
    // Flash offsets of the firmware volumes left out of the image.
    std::vector<std::uint32_t> omitVolumes;
    bool bsaBlock = true;
    bool sicfRecord = true; // the "SICF" record of the "SICF" area
};

// Where the parts of the image lie (flash offsets).
struct FlashLayout {
    static constexpr std::uint32_t kSize = 0x1800000;
    static constexpr std::uint32_t kTagBlock = 0x17F0000;
    static constexpr std::uint32_t kNvram = 0x800000;
    static constexpr std::uint32_t kNvramSize = 0x60000;
    static constexpr std::uint32_t kSicfArea = 0x864000;
    static constexpr std::uint32_t kSicfAreaSize = 0x4000;
    static constexpr std::uint32_t kBsaBlock = 0xA91000;
    static constexpr std::uint32_t kBsaDataSize = 0x100;
    static constexpr std::uint32_t kVolumeSignatureOffset = 0x28;
};

struct FirmwareVolume {
    std::uint32_t offset;
    std::uint32_t length;
    bool nvram; // the variable store's volume
};

// The five volumes, in flash order.
extern const FirmwareVolume kFirmwareVolumes[5];

std::vector<std::uint8_t> BuildDefaultFlashImage(const FlashImageConfig &config);
// Bytes [offset, offset + length) of that image (inside the flash), at the cost of those bytes.
std::vector<std::uint8_t> BuildDefaultFlashPart(const FlashImageConfig &config, std::uint32_t offset,
                                                std::uint32_t length);
// The same bytes written into out, which holds [offset, offset + out.size()).
void FillDefaultFlashPart(const FlashImageConfig &config, std::uint32_t offset, std::span<std::uint8_t> out);

} // namespace sim

#endif
