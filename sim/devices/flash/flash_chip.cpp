/*
 * Models a flash chip whose contents start as a generated default image or a stored one and are
 * visible through physical memory. The chip works from a shared, read-only image until its first
 * change, when Own gives it private bytes in bytes_. Each change then follows one path: Own, edit,
 * MarkChanged for the next Persist, Show for the mappings. Show only writes blocks that
 * MappingOpened has marked as looked at, and it leaves out bytes that other devices answer for.
 * MappingClosed compares memory with the chip and puts back what a caller overwrote. A mutex
 * guards the process-wide image cache; the chip's own members have no lock here.
 */
#include "sim/devices/flash/flash_chip.h"
#include "sim/core/device.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "sim/core/machine.h"
#include "sim/core/profile_reading.h"

namespace sim {

namespace {

// Covers each field of FlashImageConfig. A field added there has to be compared here too, or two
// profiles that differ only in it would share one cached image.
bool SameImage(const FlashImageConfig &a, const FlashImageConfig &b)
{
    return a.model == b.model && a.customer == b.customer && a.project == b.project && a.refusal == b.refusal &&
           a.tagBlock == b.tagBlock && a.omitVolumes == b.omitVolumes && a.bsaBlock == b.bsaBlock &&
           a.sicfRecord == b.sicfRecord;
}

// The default image of the profile last asked for. A process that asks
// for the same one again (a board rebuilt: every test, every reset) keeps
// it and shares it from then on; one that builds a single board holds no
// second copy: its chip takes the image over when it first changes it.
struct DefaultImageCache {
    // Guards the other members and also the use count test in OwnCopy, so no new reference can
    // come out of the cache between that test and the move.
    std::mutex mutex;
    // Stays set after the image itself is gone; that is how a second request for the same profile
    // is recognised.
    std::optional<FlashImageConfig> asked;
    // Weak, so that the cache alone does not keep an image alive and does not count as a holder in
    // OwnCopy.
    std::weak_ptr<std::vector<std::uint8_t>> built; // the last one built
    std::shared_ptr<std::vector<std::uint8_t>> kept;
};

DefaultImageCache &Cache()
{
    static DefaultImageCache *const cache = new DefaultImageCache; // reached until process exit
    return *cache;
}

// Returns the image for config, building it if needed. The first request leaves only a weak
// reference unless keep is set; a repeated one fills kept whatever keep says. So a first board can
// take its image over, while a second board of the same profile gets a shared image and copies it
// on its first change.
std::shared_ptr<std::vector<std::uint8_t>> DefaultImage(const FlashImageConfig &config, bool keep)
{
    DefaultImageCache &cache = Cache();
    std::lock_guard guard(cache.mutex);
    if (cache.asked && SameImage(*cache.asked, config)) {
        if (!cache.kept) {
            // The image of the first request may still be alive in a chip; sharing it avoids a
            // second build. The lock gives null once that chip has dropped it or taken it over.
            cache.kept = cache.built.lock();
        }
        if (!cache.kept) {
            cache.kept = std::make_shared<std::vector<std::uint8_t>>(BuildDefaultFlashImage(config));
            cache.built = cache.kept;
        }
        return cache.kept;
    }
    cache.asked = config;
    // Drops only the cache's reference; chips that hold the previous profile's image keep it
    // alive.
    cache.kept.reset();
    auto image = std::make_shared<std::vector<std::uint8_t>>(BuildDefaultFlashImage(config));
    cache.built = image;
    if (keep) {
        cache.kept = image;
    }
    return image;
}

// The default image of config when this process holds one already, else null.
std::shared_ptr<std::vector<std::uint8_t>> HeldDefaultImage(const FlashImageConfig &config)
{
    DefaultImageCache &cache = Cache();
    std::lock_guard guard(cache.mutex);
    if (!cache.asked || !SameImage(*cache.asked, config)) {
        return nullptr;
    }
    return cache.kept ? cache.kept : cache.built.lock();
}

// The bytes of image for a chip to change: taken over when nobody else
// holds it, else copied.
std::vector<std::uint8_t> OwnCopy(std::shared_ptr<std::vector<std::uint8_t>> image)
{
    DefaultImageCache &cache = Cache();
    std::lock_guard guard(cache.mutex);
    // Callers must move their pointer in: a reference left behind would raise the count to 2 and
    // force a copy of the whole image.
    if (image.use_count() == 1) {
        cache.built.reset(); // nobody may find it emptied
        return std::move(*image);
    }
    return *image;
}

// The default image is shown a piece of this size at a time where it is not
// made yet: a buffer that stays in the cache, and a write of physical memory
// large enough to go through its file (memory_file.h).
constexpr std::uint32_t kShowPiece = std::uint32_t{1} << 20;

// Subtracting from kSize rather than adding offset and length keeps the test free of overflow. An
// empty range counts as outside, as does an offset equal to kSize.
bool InsideTheChip(std::uint32_t offset, std::uint64_t length)
{
    return length > 0 && offset < FlashChip::kSize && length <= FlashChip::kSize - offset;
}

} // namespace

bool FlashFaults::Hits(std::vector<CountedFault> &counted, const std::vector<std::uint32_t> &blocks,
                       std::uint32_t offset, std::uint32_t length)
{
    bool hit = false;
    for (auto &fault : counted) {
        // Hit() stands first so that each counted fault is asked on every call; with the operands
        // swapped, an earlier hit would skip the later ones.
        hit = fault.Hit() || hit;
    }
    const std::uint32_t first = offset / FlashChip::kBlockSize;
    // The last block is inclusive. Raising a length of 0 to 1 keeps the subtraction from stepping
    // back into the block before, or wrapping at offset 0.
    const std::uint32_t last = (offset + std::max<std::uint32_t>(length, 1) - 1) / FlashChip::kBlockSize;
    for (std::uint32_t block : blocks) {
        hit = hit || (block >= first && block <= last);
    }
    return hit;
}

bool FlashFaults::EraseFails(std::uint32_t offset, std::uint32_t length)
{
    return Hits(erases_, eraseBlocks_, offset, length);
}

bool FlashFaults::WriteFails(std::uint32_t offset, std::uint32_t length)
{
    return Hits(writes_, writeBlocks_, offset, length);
}

// Without stored bytes, bytes_ stays empty, which the other methods read as "still on the default
// image"; nothing is built here. A stored image must have exactly kSize bytes, and that is checked
// before the window is claimed.
FlashChip::FlashChip(Machine &machine, const FlashConfig &config)
    : Device("flash"), machine_(machine), base_(config.base), imageConfig_(config.image)
{
    if (auto stored = machine.state.Take(kStateKey)) {
        if (stored->size() != kSize) {
            // A state file, not the profile, is wrong: say which.
            throw ProfileError("state file \"" + machine.state.PathOf(kStateKey).string() + "\" holds " +
                               std::to_string(stored->size()) + " bytes, not the " + std::to_string(kSize) +
                               " bytes of the stored flash image");
        }
        bytes_ = std::move(*stored);
    }
    machine.memory.Claim(base_, kSize, Unowned<MemoryDevice>(this), "flash", CallerAccess::kReadOnly);
}

// Builds the default image if nobody has yet, so even a read can cost a full build. Held is the
// variant that avoids this.
const std::vector<std::uint8_t> &FlashChip::View() const
{
    if (!bytes_.empty()) {
        return bytes_;
    }
    if (!default_) {
        default_ = DefaultImage(imageConfig_, false);
    }
    return *default_;
}

// Has to run before any edit of bytes_, which is empty until then. Afterwards the chip no longer
// refers to the default image, and further calls return at once.
std::vector<std::uint8_t> &FlashChip::Own()
{
    if (bytes_.empty()) {
        if (!default_) {
            default_ = DefaultImage(imageConfig_, false);
        }
        bytes_ = OwnCopy(std::move(default_));
        default_.reset();
    }
    return bytes_;
}

// Puts the image into the cache's strong reference too, so this chip will copy it on its first
// change rather than take it over, and later boards of the same profile find it ready.
void FlashChip::KeepDefaultImage()
{
    default_ = DefaultImage(imageConfig_, true);
}

// An empty or out-of-range request gives an empty span. The first change to the chip can move the
// contents to another buffer, so a span should not be held across one.
std::span<const std::uint8_t> FlashChip::Bytes(std::uint32_t offset, std::uint32_t length) const
{
    if (!InsideTheChip(offset, length)) {
        return {};
    }
    return std::span<const std::uint8_t>(View()).subspan(offset, length);
}

// Widens the range to whole blocks: one byte on each side of a block boundary erases both blocks.
// A range outside the chip is refused without a log entry and before the faults are asked; an
// injected failure is logged and changes nothing.
bool FlashChip::Erase(std::uint32_t offset, std::uint32_t length)
{
    // Holds the range as requested, not the widened one, so Erased reports the caller's offsets.
    FlashRecord record{machine_.clock.Now(), FlashOperation::kErase, offset, length, false, false, 0};
    if (!InsideTheChip(offset, length)) {
        return false;
    }
    if (faults_.EraseFails(offset, length)) {
        record.failed = true;
        log_.Append(record);
        return false;
    }
    const std::uint32_t first = offset / kBlockSize * kBlockSize;
    const std::uint32_t end = (offset + length + kBlockSize - 1) / kBlockSize * kBlockSize;
    Own();
    std::fill(bytes_.begin() + first, bytes_.begin() + end, 0xFF);
    MarkChanged(first, end - first);
    Show(first, end - first);
    log_.Append(record);
    return true;
}

// Programming can only clear bits, so the new bytes are ANDed into the old ones. Bounds and faults
// are handled as in Erase, but the range is not widened to blocks.
bool FlashChip::Write(std::uint32_t offset, std::span<const std::uint8_t> bytes, bool merged)
{
    const auto length = static_cast<std::uint32_t>(bytes.size());
    FlashRecord record{machine_.clock.Now(), FlashOperation::kWrite, offset, length, merged, false, 0};
    // Tests the full size, not the narrowed length, so a span too large for 32 bits cannot pass as
    // a short one.
    if (!InsideTheChip(offset, bytes.size())) {
        return false;
    }
    if (faults_.WriteFails(offset, length)) {
        record.failed = true;
        log_.Append(record);
        return false;
    }
    Own();
    for (std::uint32_t i = 0; i < length; ++i) {
        std::uint8_t &cell = bytes_[offset + i];
        // True when the write needs a 1 where the cell already holds 0. Writing 0x3C over 0xF0
        // leaves 0x30 and counts one unerased byte; the write still succeeds.
        if ((cell & bytes[i]) != bytes[i]) {
            ++record.unerased;
        }
        cell &= bytes[i];
    }
    MarkChanged(offset, length);
    Show(offset, length);
    log_.Append(record);
    return true;
}

// Replaces bytes outright, with no AND, injected faults or log entry, yet marks the blocks so that
// Persist stores them. An empty span throws like one out of range.
void FlashChip::Install(std::uint32_t offset, std::span<const std::uint8_t> bytes)
{
    if (!InsideTheChip(offset, bytes.size())) {
        throw std::out_of_range("flash install at " + HexText(offset) + " runs past the flash");
    }
    Own();
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + offset);
    MarkChanged(offset, static_cast<std::uint32_t>(bytes.size()));
    Show(offset, static_cast<std::uint32_t>(bytes.size()));
}

void FlashChip::MarkChanged(std::uint32_t offset, std::uint32_t length)
{
    // Without this, length - 1 would wrap for an empty range.
    if (length == 0) {
        return;
    }
    const std::uint32_t last = (offset + length - 1) / kBlockSize;
    for (std::uint32_t block = offset / kBlockSize; block <= last; ++block) {
        changed_[block] = true;
    }
}

bool FlashChip::Dirty() const
{
    return std::find(changed_.begin(), changed_.end(), true) != changed_.end();
}

// Merges only the blocks changed here into what the folder holds now, so two runs that changed
// different blocks both keep their work. Does nothing without a state folder or without changes.
void FlashChip::Persist()
{
    if (!machine_.state.Folder() || !Dirty()) {
        return;
    }
    Own();
    const auto stored =
        machine_.state.Update(kStateKey, [&](const std::optional<std::vector<std::uint8_t>> &now) {
            // With nothing stored yet, the whole image is written, unchanged blocks included.
            if (!now) {
                return std::optional<std::vector<std::uint8_t>>(bytes_);
            }
            if (now->size() != kSize) {
                throw std::runtime_error("it holds " + std::to_string(now->size()) + " bytes, not " +
                                         std::to_string(kSize));
            }
            std::vector<std::uint8_t> merged = *now;
            for (std::size_t block = 0; block < changed_.size(); ++block) {
                if (changed_[block]) {
                    const std::size_t at = block * kBlockSize;
                    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), kBlockSize,
                                merged.begin() + static_cast<std::ptrdiff_t>(at));
                }
            }
            return std::optional<std::vector<std::uint8_t>>(std::move(merged));
        });
    // Cleared only once Update has returned, so an exception leaving it keeps the marks for a
    // later Persist.
    std::fill(changed_.begin(), changed_.end(), false);
    // Blocks another run changed meanwhile are shown as the folder holds them.
    for (std::uint32_t offset = 0; offset < kSize; offset += kBlockSize) {
        // If this run changed block 3 and another stored block 7, the merged image has both; block
        // 7 differs from bytes_ here and is taken over. It is not marked as changed, since the
        // folder already has it.
        if (!std::equal(bytes_.begin() + offset, bytes_.begin() + offset + kBlockSize,
                        stored->begin() + offset)) {
            std::copy(stored->begin() + offset, stored->begin() + offset + kBlockSize,
                      bytes_.begin() + offset);
            Show(offset, kBlockSize);
        }
    }
}

// Offsets of the successful erases as they were requested, in log order, with repeats kept.
std::vector<std::uint32_t> FlashChip::Erased() const
{
    std::vector<std::uint32_t> out;
    for (const auto &record : log_.Records()) {
        if (record.operation == FlashOperation::kErase && !record.failed) {
            out.push_back(record.offset);
        }
    }
    return out;
}

std::vector<std::uint32_t> FlashChip::Written() const
{
    std::vector<std::uint32_t> out;
    for (const auto &record : log_.Records()) {
        if (record.operation == FlashOperation::kWrite && !record.failed) {
            out.push_back(record.offset);
        }
    }
    return out;
}

// Cuts the range of every other answering region out of [address, address + length). With [0x1000,
// 0x5000) and a region at [0x2000, 0x3000), the result is [0x1000, 0x2000) and [0x3000, 0x5000). A
// region covering everything leaves an empty list.
std::vector<std::pair<std::uint64_t, std::uint64_t>> FlashChip::OwnParts(std::uint64_t address,
                                                                         std::uint64_t length) const
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> parts{{address, address + length}};
    for (const auto &region : machine_.memory.Regions()) {
        if (region.device.get() == static_cast<const MemoryDevice *>(this) ||
            !machine_.memory.Answering(region)) {
            continue;
        }
        const std::uint64_t from = region.base, to = region.base + region.size;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> rest;
        for (const auto &[first, end] : parts) {
            // Ends are exclusive, so a region that merely touches a part does not cut it.
            if (to <= first || from >= end) {
                rest.emplace_back(first, end);
                continue;
            }
            if (first < from) {
                rest.emplace_back(first, from);
            }
            if (to < end) {
                rest.emplace_back(to, end);
            }
        }
        parts = std::move(rest);
    }
    return parts;
}

// Keeps a few small parts in a ring, so that repeated checks of the same pages need neither a
// rebuild nor the whole image. The span points into a slot and holds only until a later call
// reuses that slot.
std::span<const std::uint8_t> FlashChip::DefaultPart(std::uint32_t offset, std::uint32_t length) const
{
    // The default image never changes: a part made once stands.
    for (const DefaultPartMade &made : defaultParts_) {
        if (made.offset == offset && made.bytes.size() == length && length != 0) {
            return made.bytes;
        }
    }
    DefaultPartMade &made = defaultParts_[nextDefaultPart_];
    nextDefaultPart_ = (nextDefaultPart_ + 1) % defaultParts_.size();
    // Assigned before the offset: if the build throws, the slot still pairs its old bytes with
    // their old offset.
    made.bytes = BuildDefaultFlashPart(imageConfig_, offset, length);
    made.offset = offset;
    return made.bytes;
}

// The current contents if they exist already, else null; unlike View it never builds the image.
const std::vector<std::uint8_t> *FlashChip::Held() const
{
    if (!bytes_.empty()) {
        return &bytes_;
    }
    if (!default_) {
        default_ = HeldDefaultImage(imageConfig_);
    }
    return default_ ? default_.get() : nullptr;
}

// Copies the chip's bytes in the range to physical memory, one write per run of looked-at blocks
// and own part. If blocks 2, 3 and 5 of a range 2 to 5 are marked, 2 and 3 go together, 4 is
// skipped and 5 follows.
void FlashChip::Show(std::uint32_t offset, std::uint32_t length)
{
    // Blocks no mapping looked at yet have nobody to show them to.
    const std::uint32_t end = offset + length;
    for (std::uint32_t block = offset / kBlockSize; block * kBlockSize < end;) {
        if (!shown_[block]) {
            ++block;
            continue;
        }
        std::uint32_t last = block;
        while ((last + 1) * kBlockSize < end && shown_[last + 1]) {
            ++last;
        }
        // The outer blocks may be covered only partly, so the run is clipped back to the requested
        // range.
        const std::uint32_t from = std::max(offset, block * kBlockSize);
        const std::uint32_t to = std::min(end, (last + 1) * kBlockSize);
        const std::vector<std::uint8_t> *held = Held();
        for (const auto &[first, stop] : OwnParts(base_ + std::uint64_t{from}, to - from)) {
            const auto at = static_cast<std::uint32_t>(first - base_);
            const auto count = static_cast<std::size_t>(stop - first);
            if (held != nullptr) {
                machine_.memory.Write(first, std::span<const std::uint8_t>(*held).subspan(at, count));
            } else {
                // Until the image is made, the bytes shown are made piece by piece.
                std::vector<std::uint8_t> piece(std::min<std::size_t>(count, kShowPiece));
                // For 2.5 MiB the pieces are 1, 1 and 0.5 MiB; the last step overshoots count,
                // which ends the loop.
                for (std::size_t done = 0; done < count; done += piece.size()) {
                    const auto part = std::span<std::uint8_t>(piece).first(std::min(piece.size(), count - done));
                    FillDefaultFlashPart(imageConfig_, at + static_cast<std::uint32_t>(done), part);
                    machine_.memory.Write(first + done, part);
                }
            }
        }
        block = last + 1;
    }
}

void FlashChip::MappingOpened(PhysicalMemory &, std::uint64_t address, std::uint64_t length)
{
    // The window's blocks are filled when a mapping first looks at them;
    // every change after that is shown at once (Show). Where another
    // device's bytes lie inside the window, which of the two a mapping
    // shows depends on the mapping: those bytes are shown again for each.
    for (const auto &[from, to] : OwnParts(address, length)) {
        const auto first = static_cast<std::uint32_t>((from - base_) / kBlockSize);
        const auto last = static_cast<std::uint32_t>((to - 1 - base_) / kBlockSize);
        for (std::uint32_t block = first; block <= last;) {
            if (shown_[block]) {
                ++block;
                continue;
            }
            std::uint32_t end = block;
            while (end <= last && !shown_[end]) {
                // Marked before the call below, because Show passes over unmarked blocks. Whole
                // blocks are marked and filled even if the mapping covers only part of one.
                shown_[end++] = true;
            }
            Show(block * kBlockSize, (end - block) * kBlockSize);
            block = end;
        }
    }
    for (const auto &region : machine_.memory.Regions()) {
        if (region.device.get() == static_cast<const MemoryDevice *>(this)) {
            continue;
        }
        const std::uint64_t from = std::max(address, region.base);
        const std::uint64_t to = std::min(address + length, region.base + region.size);
        if (from < to) {
            // Show cuts out regions that are answering, so this rewrites only bytes under a region
            // that is not answering at the moment.
            Show(static_cast<std::uint32_t>(from - base_), static_cast<std::uint32_t>(to - from));
        }
    }
}

// Told of the ranges a caller's write may have changed (the pages it wrote,
// and parts of pages that could not be kept read-only), not of the whole
// mapping.
void FlashChip::MappingClosed(PhysicalMemory &memory, std::uint64_t address, std::uint64_t length)
{
    for (const auto &[from, to] : OwnParts(address, length)) {
        const auto offset = static_cast<std::uint32_t>(from - base_);
        const auto seen = memory.Read(from, static_cast<std::size_t>(to - from));
        const auto count = static_cast<std::uint32_t>(to - from);
        // Without a held image only the touched part is generated, so a stray write does not cost
        // a full build.
        const std::vector<std::uint8_t> *held = Held();
        const std::span<const std::uint8_t> expected =
            held == nullptr ? DefaultPart(offset, count) : std::span<const std::uint8_t>(*held).subspan(offset, count);
        // The common case of no difference ends here; the search for the first differing byte is
        // needed only for the message.
        if (std::memcmp(seen.data(), expected.data(), seen.size()) == 0) {
            continue;
        }
        const auto mismatch = std::mismatch(seen.begin(), seen.end(), expected.begin());
        if (mismatch.first != seen.end()) {
            machine_.StrictError("write through the flash window at " +
                                 HexText(from + static_cast<std::uint64_t>(mismatch.first - seen.begin())) +
                                 " ignored: the flash is written by the firmware's flash service");
            // The chip's bytes were never touched by the caller's write, so showing them again
            // undoes it in memory.
            Show(offset, static_cast<std::uint32_t>(to - from));
        }
    }
}

// Uses only the marks and the log, so describing the chip does not build the default image.
nlohmann::ordered_json FlashChip::Describe() const
{
    return {{"base", HexText(base_, 8)},           {"size", HexText(kSize)},
            {"topWindow", HexText(kTopWindow, 8)}, {"changedSinceStored", Dirty()},
            {"blocksErased", Erased().size()},     {"blocksWritten", Written().size()},
            {"operations", log_.Records().size()}};
}

} // namespace sim
