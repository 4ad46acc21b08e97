// GetSystemFirmwareTable for the "ACPI" provider: the tables the kernel
// exports under /sys/firmware/acpi/tables/, named by their signature.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>

#include "include/hwacc_trace.h"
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

// With HWACC_RECORD set, each query is appended to the hardware-access
// trace file as one line (one write, so lines of the hardware-access
// library's writes stay whole and in order); the header goes first into an
// empty file. The width is the caller's buffer size, as the simulated board
// records and compares it. A query that finds nothing is recorded as failed.
uint32_t Recorded(uint32_t provider, uint32_t id, uint32_t size, uint32_t returned)
{
    const char *path = std::getenv("HWACC_RECORD");
    if (path == nullptr || path[0] == '\0')
        return returned;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return returned;
    char line[160];
    const int length = HwaccTrace_FormatLine(line, sizeof line, "GetSystemFirmwareTable", id, size, provider, returned,
                                             nullptr, returned == 0, nullptr);
    ::flock(fd, LOCK_EX);
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_size == 0) {
        static const char kHeader[] = HWACC_TRACE_HEADER "\n";
        (void)!::write(fd, kHeader, sizeof kHeader - 1);
    }
    if (length > 0 && size_t(length) < sizeof line)
        (void)!::write(fd, line, size_t(length));
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return returned;
}

uint32_t Query(uint32_t provider, uint32_t id, void *buffer, uint32_t size)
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

} // namespace

extern "C" uint32_t GetSystemFirmwareTable(uint32_t provider, uint32_t id, void *buffer, uint32_t size)
{
    return Recorded(provider, id, size, Query(provider, id, buffer, size));
}
