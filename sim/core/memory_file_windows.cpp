// The memory file as a sparse temporary file that is deleted when its last
// handle closes, with one file mapping over all of it: views at the
// system's allocation granularity (64 KiB), ReadFile and WriteFile at an
// offset for the board's own access (coherent with the views), zeroing of
// a sparse range to discard. Only views take address space, so a 32-bit
// process holds the whole span as well.
#include "sim/core/memory_file.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>
#include <system_error>

namespace sim {

namespace {

[[noreturn]] void FailWith(DWORD error, const char *what)
{
    throw std::system_error(static_cast<int>(error), std::system_category(), what);
}

std::uint64_t Granularity()
{
    static const std::uint64_t granularity = [] {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        return std::uint64_t{info.dwAllocationGranularity};
    }();
    return granularity;
}

OVERLAPPED At(std::uint64_t offset)
{
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

// A new file in the temporary folder, named after this process and a
// sequence number; deleted by the system when its last handle closes.
HANDLE CreateTemporaryFile()
{
    wchar_t folder[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) {
        FailWith(GetLastError(), "temporary folder for physical memory");
    }
    static std::atomic<unsigned> sequence{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = std::wstring(folder) + L"simboard-physical-" +
                                  std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(++sequence) + L".tmp";
        HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return file;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) {
            FailWith(GetLastError(), "create of the physical memory file");
        }
    }
    FailWith(ERROR_FILE_EXISTS, "create of the physical memory file");
}

} // namespace

struct MemoryFile::Handles {
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE mapping = nullptr;
    std::uint64_t size = 0;

    ~Handles()
    {
        if (mapping) {
            CloseHandle(mapping);
        }
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
    }
};

MemoryFile::MemoryFile(std::uint64_t size) : handles_(std::make_shared<Handles>())
{
    handles_->size = size;
    handles_->file = CreateTemporaryFile();
    // Sparse, so that the span takes no disk space; a file system without
    // sparse files still reads 0 where nothing was written.
    DWORD returned = 0;
    DeviceIoControl(handles_->file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(handles_->file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(handles_->file)) {
        FailWith(GetLastError(), "size of the physical memory file");
    }
    handles_->mapping = CreateFileMappingW(handles_->file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    if (!handles_->mapping) {
        FailWith(GetLastError(), "mapping of the physical memory file");
    }
}

MemoryFile::~MemoryFile() = default;

void MemoryFile::Read(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    std::size_t done = 0;
    while (done < out.size()) {
        OVERLAPPED position = At(offset + done);
        DWORD part = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, DWORD{1} << 30));
        DWORD got = 0;
        if (!ReadFile(handles_->file, out.data() + done, part, &got, &position) || got == 0) {
            FailWith(GetLastError(), "read of physical memory");
        }
        done += got;
    }
}

void MemoryFile::Write(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        OVERLAPPED position = At(offset + done);
        DWORD part = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, DWORD{1} << 30));
        DWORD put = 0;
        if (!WriteFile(handles_->file, bytes.data() + done, part, &put, &position) || put == 0) {
            FailWith(GetLastError(), "write of physical memory");
        }
        done += put;
    }
}

bool MemoryFile::Discard(std::uint64_t offset, std::uint64_t length)
{
    FILE_ZERO_DATA_INFORMATION range{};
    range.FileOffset.QuadPart = static_cast<LONGLONG>(offset);
    range.BeyondFinalZero.QuadPart = static_cast<LONGLONG>(offset + length);
    DWORD returned = 0;
    return DeviceIoControl(handles_->file, FSCTL_SET_ZERO_DATA, &range, sizeof range, nullptr, 0, &returned,
                           nullptr) != 0;
}

void *MemoryFile::TryMapView(std::uint64_t offset, std::uint64_t length, ViewKind kind) const
{
    (void)kind; // every view has addresses of its own
    std::uint64_t inBlock = offset % Granularity();
    std::uint64_t start = offset - inBlock;
    if constexpr (sizeof(SIZE_T) < sizeof(std::uint64_t)) {
        if (inBlock + length > std::numeric_limits<SIZE_T>::max()) {
            // Wider than this process's addresses (a 32-bit process).
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    void *base = MapViewOfFile(handles_->mapping, FILE_MAP_READ | FILE_MAP_WRITE,
                               static_cast<DWORD>(start >> 32), static_cast<DWORD>(start),
                               static_cast<SIZE_T>(inBlock + length));
    if (!base) {
        return nullptr;
    }
    return static_cast<std::uint8_t *>(base) + inBlock;
}

void *MemoryFile::MapView(std::uint64_t offset, std::uint64_t length, ViewKind kind) const
{
    void *bytes = TryMapView(offset, length, kind);
    if (!bytes) {
        FailWith(GetLastError(), "view of physical memory");
    }
    return bytes;
}

void MemoryFile::UnmapView(void *bytes, std::uint64_t offset, std::uint64_t length, ViewKind kind) const
{
    (void)length, (void)kind;
    UnmapViewOfFile(static_cast<std::uint8_t *>(bytes) - offset % Granularity());
}

std::uint64_t MemoryFile::Held() const
{
    return handles_->size;
}

} // namespace sim
