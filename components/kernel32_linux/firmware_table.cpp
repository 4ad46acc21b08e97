// GetSystemFirmwareTable for the "ACPI" provider: the tables the kernel
// exports under /sys/firmware/acpi/tables/, named by their signature.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "include/kernel32.h"

#ifndef KERNEL32_ACPI_TABLE_DIR
#define KERNEL32_ACPI_TABLE_DIR "/sys/firmware/acpi/tables"
#endif

namespace {

bool SignatureChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The id is the signature's four bytes in memory order (0x50434146 is
// "FACP"). Only [A-Z0-9_] is accepted, so the id cannot name anything
// outside the table folder.
bool SignatureOf(uint32_t id, std::array<char, 5> &signature)
{
    for (size_t i = 0; i < 4; ++i) {
        signature[i] = static_cast<char>((id >> (8 * i)) & 0xFFu);
        if (!SignatureChar(signature[i]))
            return false;
    }
    signature[4] = '\0';
    return true;
}

bool ReadWholeFile(const std::string &path, std::vector<unsigned char> &bytes)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::array<unsigned char, 4096> chunk{};
    size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    }
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

} // namespace

extern "C" uint32_t GetSystemFirmwareTable(uint32_t provider, uint32_t id, void *buffer, uint32_t size)
{
    if (provider != FIRMWARE_TABLE_PROVIDER_ACPI)
        return 0;
    std::array<char, 5> signature{};
    if (!SignatureOf(id, signature))
        return 0;
    std::vector<unsigned char> table;
    if (!ReadWholeFile(std::string(KERNEL32_ACPI_TABLE_DIR) + "/" + signature.data(), table))
        return 0;
    if (table.size() > UINT32_MAX)
        return 0;
    const auto length = static_cast<uint32_t>(table.size());
    if (buffer != nullptr && length <= size && length > 0)
        std::memcpy(buffer, table.data(), length);
    return length;
}
