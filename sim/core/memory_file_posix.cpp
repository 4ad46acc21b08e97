// The memory file as a memfd that holds only the pages the board touched:
// a page gets its place in the file when it is first written with other
// than zeros or first mapped, together with the rest of its group (the
// aligned kGroupSize around it: a table in low memory, a firmware buffer,
// the BIOS area), the groups of one write or mapping side by side, so that
// later mappings near a page the board wrote find their pages side by side
// too. A group's pages nobody wrote are holes of the file and hold no
// storage. The file grows in parts of at least kPartSize, each mapped twice
// when it is made (a view for the board's own reads and writes, one for
// the callers), so that Read and Write are copies and a view of pages that
// lie side by side in one part is a pointer into it: no system call. A
// view of pages that do not (or one of kCallerOwn) gets addresses of its
// own, the pages mapped onto them run by run; closed, it is kept for the
// next view of the same pages.
//
// The file's size is what the board holds, so a file-size limit of the
// process is met only when the board holds that much; growing past it
// fails with EFBIG rather than raising SIGXFSZ.
#include "sim/core/memory_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "sim/core/caller_poison.h"

static_assert(sizeof(off_t) == 8, "the memory file needs 64-bit offsets");

namespace sim {

namespace {

constexpr std::uint64_t kPageSize = 4096;
constexpr std::uint64_t kPartSize = std::uint64_t{1} << 20;
constexpr std::uint64_t kGroupPages = 32;
constexpr std::uint64_t kGroupSize = kGroupPages * kPageSize;
static_assert(kPartSize % kGroupSize == 0);

} // namespace

struct MemoryFile::Handles {
    struct Part {
        std::uint64_t fileStart = 0;
        std::uint64_t size = 0;
        std::uint8_t *board = nullptr;
        std::uint8_t *caller = nullptr;
    };
    struct OwnView {
        void *base = nullptr;
        std::size_t span = 0;
        bool poisoned = false;
        std::uint64_t first = 0; // physical page
        ViewKind kind = ViewKind::kBoard;
    };
    // Closed views kept for the next view of the same pages and kind (a
    // page's place in the file never changes), up to kSpareBytes of
    // addresses, the oldest given back first.
    static constexpr std::size_t kSpareBytes = std::size_t{32} << 20;

    int fd = -1;
    std::uint64_t fileSize = 0;
    std::uint64_t fileLimit = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t used = 0; // of the file: pages placed so far
    std::vector<Part> parts;
    std::unordered_map<std::uint64_t, std::uint64_t> groups; // physical group -> file offset
    mutable std::uint64_t lastGroup = std::numeric_limits<std::uint64_t>::max(); // see GroupAt
    mutable std::uint64_t lastGroupOffset = 0;
    // The last view into a part, for the board and for the callers.
    struct LastView {
        std::uint64_t first = 0;
        std::uint64_t count = 0;
        std::uint8_t *bytes = nullptr;
    };
    LastView lastView[2];
    std::map<std::uintptr_t, OwnView> ownViews;             // open, by their first page's address
    std::vector<OwnView> spareViews;                         // closed, oldest first
    std::size_t spareBytes = 0;
    mutable std::mutex mutex;

    ~Handles()
    {
        for (const auto &[bytes, view] : ownViews) {
            (void)bytes;
            Drop(view);
        }
        for (const OwnView &view : spareViews) {
            Drop(view);
        }
        for (const Part &part : parts) {
            UnpoisonForCallers(part.caller, static_cast<std::size_t>(part.size));
            munmap(part.caller, static_cast<std::size_t>(part.size));
            munmap(part.board, static_cast<std::size_t>(part.size));
        }
        if (fd >= 0) {
            close(fd);
        }
    }

    // The file offset of a group, or nothing when it has no place. The
    // last group found is remembered: a mapping and the board's accesses
    // come back to the same group again and again (a group's place never
    // changes once it has one).
    std::optional<std::uint64_t> GroupAt(std::uint64_t group) const
    {
        if (group == lastGroup) {
            return lastGroupOffset;
        }
        auto it = groups.find(group);
        if (it == groups.end()) {
            return std::nullopt;
        }
        lastGroup = group;
        lastGroupOffset = it->second;
        return it->second;
    }

    // The file offset of a physical page, or nothing when it has no place.
    std::optional<std::uint64_t> Find(std::uint64_t page) const
    {
        const std::optional<std::uint64_t> group = GroupAt(page / kGroupPages);
        if (!group) {
            return std::nullopt;
        }
        return *group + page % kGroupPages * kPageSize;
    }

    const Part &PartOf(std::uint64_t fileOffset) const
    {
        auto it = std::upper_bound(parts.begin(), parts.end(), fileOffset,
                                   [](std::uint64_t at, const Part &part) { return at < part.fileStart; });
        return *(it - 1);
    }

    std::uint8_t *BoardBytes(std::uint64_t fileOffset) const
    {
        const Part &part = PartOf(fileOffset);
        return part.board + (fileOffset - part.fileStart);
    }

    // Writes bytes into the file at fileOffset (placed pages). Throws std::system_error.
    void WriteAt(std::uint64_t fileOffset, std::span<const std::uint8_t> bytes) const
    {
        while (!bytes.empty()) {
            const ssize_t written = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(fileOffset));
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                throw std::system_error(written < 0 ? errno : EIO, std::generic_category(),
                                        "write of physical memory");
            }
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            fileOffset += static_cast<std::uint64_t>(written);
        }
    }

    // Grows the file by a part of at least bytes and maps it; false with
    // errno set. A part that a write fills at once (filled) gets its pages
    // in one step rather than by a fault each.
    bool AddPart(std::uint64_t bytes, bool filled)
    {
        const std::uint64_t size = std::max(kPartSize, (bytes + kPartSize - 1) / kPartSize * kPartSize);
        if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t)) {
            if (size > std::numeric_limits<std::size_t>::max() / 2) {
                errno = ENOMEM;
                return false;
            }
        }
        if (size > fileLimit || fileSize > fileLimit - size) {
            errno = EFBIG;
            return false;
        }
        // A process forked from this one may have grown the file: what lies
        // past this process's parts is dropped first, so the new part reads 0.
        struct stat status {};
        if (fstat(fd, &status) != 0 ||
            (static_cast<std::uint64_t>(status.st_size) > fileSize && ftruncate(fd, static_cast<off_t>(fileSize)) != 0) ||
            ftruncate(fd, static_cast<off_t>(fileSize + size)) != 0) {
            return false;
        }
        auto *board = static_cast<std::uint8_t *>(mmap(nullptr, static_cast<std::size_t>(size),
                                                       PROT_READ | PROT_WRITE,
                                                       MAP_SHARED | (filled ? MAP_POPULATE : 0), fd,
                                                       static_cast<off_t>(fileSize)));
        void *caller = board == MAP_FAILED ? MAP_FAILED
                                           : mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE,
                                                  MAP_SHARED, fd, static_cast<off_t>(fileSize));
        if (caller == MAP_FAILED) {
            const int error = errno;
            if (board != MAP_FAILED) {
                munmap(board, static_cast<std::size_t>(size));
            }
            (void)ftruncate(fd, static_cast<off_t>(fileSize));
            errno = error;
            return false;
        }
        // Nothing of a caller's part is reachable until a mapping opens it.
        PoisonForCallers(caller, static_cast<std::size_t>(size));
        parts.push_back(Part{fileSize, size, board, static_cast<std::uint8_t *>(caller)});
        used = fileSize;
        fileSize += size;
        return true;
    }

    // Gives every page of [first, first + count) that has none a place in
    // the file, with the rest of its group, the groups side by side; false
    // with errno set (then none got one). filled: a write is about to fill them.
    bool Place(std::uint64_t first, std::uint64_t count, bool filled)
    {
        const std::uint64_t firstGroup = first / kGroupPages;
        const std::uint64_t endGroup = (first + count - 1) / kGroupPages + 1;
        std::uint64_t missing = 0;
        for (std::uint64_t group = firstGroup; group < endGroup; ++group) {
            missing += GroupAt(group) ? 0 : 1;
        }
        if (missing == 0) {
            return true;
        }
        const std::uint64_t bytes = missing * kGroupSize;
        if (bytes > fileSize - used) {
            if (!AddPart(bytes, filled && bytes >= kPartSize)) {
                return false;
            }
        } else if (fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(used),
                             static_cast<off_t>(bytes)) != 0) {
            // A process forked from this one shares the file and may have
            // placed pages of its own in the rest of a part: they read 0 again.
            return false;
        }
        for (std::uint64_t group = firstGroup; group < endGroup; ++group) {
            if (groups.emplace(group, used).second) {
                used += kGroupSize;
            }
        }
        return true;
    }

    // The pointer to the first page of [first, first + count) when its
    // pages lie side by side in one part (for kind), or null.
    std::uint8_t *Contiguous(std::uint64_t first, std::uint64_t count, ViewKind kind) const
    {
        const std::optional<std::uint64_t> start = Find(first);
        if (!start) {
            return nullptr;
        }
        const Part &part = PartOf(*start);
        if (*start + count * kPageSize > part.fileStart + part.size) {
            return nullptr;
        }
        // A group's pages lie side by side: the groups are compared.
        const std::uint64_t firstGroup = first / kGroupPages;
        const std::uint64_t groupStart = *start - first % kGroupPages * kPageSize;
        for (std::uint64_t group = firstGroup + 1; group <= (first + count - 1) / kGroupPages; ++group) {
            const std::optional<std::uint64_t> place = GroupAt(group);
            if (!place || *place != groupStart + (group - firstGroup) * kGroupSize) {
                return nullptr;
            }
        }
        return (kind == ViewKind::kBoard ? part.board : part.caller) + (*start - part.fileStart);
    }

    static void Drop(const OwnView &view)
    {
        if (view.poisoned) {
            UnpoisonForCallers(view.base, view.span);
        }
        munmap(view.base, view.span);
    }

    // A closed view is kept as a spare (callers' views stay poisoned).
    void Close(const OwnView &view)
    {
        if (view.span > kSpareBytes) {
            Drop(view);
            return;
        }
        while (spareBytes + view.span > kSpareBytes) {
            Drop(spareViews.front());
            spareBytes -= spareViews.front().span;
            spareViews.erase(spareViews.begin());
        }
        spareViews.push_back(view);
        spareBytes += view.span;
    }

    // A view at addresses of its own: a spare one of the same pages, or the
    // pages mapped run by run.
    std::uint8_t *Own(std::uint64_t first, std::uint64_t count, ViewKind kind)
    {
        const auto span = static_cast<std::size_t>(count * kPageSize);
        for (auto spare = spareViews.begin(); spare != spareViews.end(); ++spare) {
            if (spare->first == first && spare->span == span && spare->kind == kind) {
                const OwnView view = *spare;
                spareBytes -= view.span;
                spareViews.erase(spare);
                ownViews[reinterpret_cast<std::uintptr_t>(view.base)] = view;
                return static_cast<std::uint8_t *>(view.base);
            }
        }
        void *base = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED) {
            return nullptr;
        }
        auto *bytes = static_cast<std::uint8_t *>(base);
        for (std::uint64_t i = 0; i < count;) {
            const std::uint64_t start = *Find(first + i);
            std::uint64_t run = 1;
            while (i + run < count && *Find(first + i + run) == start + run * kPageSize) {
                ++run;
            }
            if (mmap(bytes + i * kPageSize, static_cast<std::size_t>(run * kPageSize), PROT_READ | PROT_WRITE,
                     MAP_SHARED | MAP_FIXED, fd, static_cast<off_t>(start)) == MAP_FAILED) {
                const int error = errno;
                munmap(base, span);
                errno = error;
                return nullptr;
            }
            i += run;
        }
        const bool poisoned = kind != ViewKind::kBoard;
        if (poisoned) {
            PoisonForCallers(base, span);
        }
        ownViews[reinterpret_cast<std::uintptr_t>(base)] = OwnView{base, span, poisoned, first, kind};
        return bytes;
    }
};

MemoryFile::MemoryFile(std::uint64_t size) : handles_(std::make_shared<Handles>())
{
    (void)size; // pages get their place when touched; every offset below size reads 0 until then
    int fd = memfd_create("simboard-physical", MFD_CLOEXEC);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "memfd_create");
    }
    handles_->fd = fd;
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        handles_->fileLimit = static_cast<std::uint64_t>(limit.rlim_cur);
    }
}

MemoryFile::~MemoryFile() = default;

void MemoryFile::Read(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    std::lock_guard guard(handles_->mutex);
    std::size_t done = 0;
    // A group's pages lie side by side in one part: one look-up a group.
    while (done < out.size()) {
        const std::uint64_t at = offset + done;
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(out.size() - done, kGroupSize - at % kGroupSize));
        if (const std::optional<std::uint64_t> place = handles_->Find(at / kPageSize)) {
            std::memcpy(out.data() + done, handles_->BoardBytes(*place + at % kPageSize), piece);
        } else {
            std::memset(out.data() + done, 0, piece);
        }
        done += piece;
    }
}

void MemoryFile::Write(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    if (bytes.empty()) {
        return;
    }
    std::lock_guard guard(handles_->mutex);
    Handles &h = *handles_;
    const std::uint64_t first = offset / kPageSize;
    const std::uint64_t count = (offset + bytes.size() - 1) / kPageSize - first + 1;
    // Zeros over pages that have no place change nothing.
    bool place = false;
    for (std::size_t done = 0; done < bytes.size() && !place;) {
        const std::uint64_t at = offset + done;
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() - done, kGroupSize - at % kGroupSize));
        place = !h.Find(at / kPageSize) &&
                std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(done),
                            bytes.begin() + static_cast<std::ptrdiff_t>(done + piece),
                            [](std::uint8_t byte) { return byte != 0; });
        done += piece;
    }
    // A large write goes through the file: its pages are made without being
    // mapped into the board's view one by one (a view takes them when it
    // touches them, a fault per few pages of reads rather than one per page).
    const bool throughFile = bytes.size() >= kPartSize;
    if (place && !h.Place(first, count, !throughFile)) {
        throw std::system_error(errno, std::generic_category(), "write of physical memory");
    }
    for (std::size_t done = 0; done < bytes.size();) {
        const std::uint64_t at = offset + done;
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() - done, kGroupSize - at % kGroupSize));
        if (const std::optional<std::uint64_t> where = h.Find(at / kPageSize)) {
            if (throughFile) {
                h.WriteAt(*where + at % kPageSize, bytes.subspan(done, piece));
            } else {
                std::memcpy(h.BoardBytes(*where + at % kPageSize), bytes.data() + done, piece);
            }
        }
        done += piece;
    }
}

bool MemoryFile::Discard(std::uint64_t offset, std::uint64_t length)
{
    std::lock_guard guard(handles_->mutex);
    Handles &h = *handles_;
    // Runs of pages side by side in the file, one hole each.
    std::uint64_t runStart = 0, runLength = 0;
    bool ok = true;
    auto flush = [&] {
        if (runLength > 0) {
            ok = fallocate(h.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(runStart),
                           static_cast<off_t>(runLength)) == 0 &&
                 ok;
            runLength = 0;
        }
    };
    for (std::uint64_t page = offset / kPageSize; page < (offset + length) / kPageSize; ++page) {
        const std::optional<std::uint64_t> where = h.Find(page);
        if (!where) {
            continue;
        }
        if (runLength == 0 || *where != runStart + runLength) {
            flush();
            runStart = *where;
        }
        runLength += kPageSize;
    }
    flush();
    return ok;
}

void *MemoryFile::TryMapView(std::uint64_t offset, std::uint64_t length, ViewKind kind) const
{
    const std::uint64_t inPage = offset % kPageSize;
    if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t)) {
        if (inPage + length > std::numeric_limits<std::size_t>::max() - kPageSize) {
            // Wider than this process's addresses (a 32-bit process).
            errno = ENOMEM;
            return nullptr;
        }
    }
    std::lock_guard guard(handles_->mutex);
    Handles &h = *handles_;
    const std::uint64_t first = offset / kPageSize;
    const std::uint64_t count = (offset + length - 1) / kPageSize - first + 1;
    // The same pages as the last view into a part: the same pointer (a
    // page's place never changes, nor does a part go).
    Handles::LastView &last = h.lastView[kind == ViewKind::kBoard ? 0 : 1];
    if (kind != ViewKind::kCallerOwn && last.bytes && last.first == first && last.count == count) {
        return last.bytes + inPage;
    }
    if (!h.Place(first, count, false)) {
        return nullptr;
    }
    std::uint8_t *bytes = kind == ViewKind::kCallerOwn ? nullptr : h.Contiguous(first, count, kind);
    if (bytes) {
        last = Handles::LastView{first, count, bytes};
    } else {
        bytes = h.Own(first, count, kind);
    }
    return bytes ? bytes + inPage : nullptr;
}

void *MemoryFile::MapView(std::uint64_t offset, std::uint64_t length, ViewKind kind) const
{
    void *bytes = TryMapView(offset, length, kind);
    if (!bytes) {
        throw std::system_error(errno, std::generic_category(), "view of physical memory");
    }
    return bytes;
}

void MemoryFile::UnmapView(void *bytes, std::uint64_t offset, std::uint64_t length, ViewKind kind) const
{
    (void)length, (void)kind;
    std::lock_guard guard(handles_->mutex);
    const auto base = reinterpret_cast<std::uintptr_t>(bytes) - static_cast<std::uintptr_t>(offset % kPageSize);
    auto it = handles_->ownViews.find(base);
    if (it == handles_->ownViews.end()) {
        return; // a pointer into a part: nothing to close
    }
    handles_->Close(it->second);
    handles_->ownViews.erase(it);
}

std::uint64_t MemoryFile::Held() const
{
    std::lock_guard guard(handles_->mutex);
    return handles_->fileSize;
}

} // namespace sim
