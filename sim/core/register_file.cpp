/*
 * Splits byte-addressed accesses into per-register operations through byteOwner_, which gives for
 * each byte an index into registers_. Define fills that table, so a register must be defined
 * before a hook is attached to it or Set reaches it. A host write passes the bit masks, then the
 * register's write hook, then the observers; a host read passes the read hook and the masks, then
 * the observers. The port classes at the end turn port numbers into offsets and pass the data on
 * to a RegisterFile.
 */
#include "sim/core/register_file.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "sim/core/device.h"

namespace sim {

namespace {

// Shifting a 32-bit value by 32 is undefined, so width 4 takes the full mask directly. Width 2
// gives (1 << 16) - 1 = 0xFFFF.
std::uint32_t WidthMask(std::uint32_t width)
{
    return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

} // namespace

RegisterFile::RegisterFile(std::uint32_t size) : byteOwner_(size, -1)
{
}

RegisterFile &RegisterFile::Define(RegisterLayout layout)
{
    if (layout.width != 1 && layout.width != 2 && layout.width != 4) {
        throw std::logic_error("register \"" + layout.name + "\": width must be 1, 2 or 4 bytes");
    }
    // Subtracting instead of adding offset and width cannot wrap around. In a file of 0x34 bytes,
    // 4 bytes at 0x30 fit, but at 0x32 only 2 are left.
    if (layout.offset >= Size() || Size() - layout.offset < layout.width) {
        throw std::logic_error("register \"" + layout.name + "\" lies outside the register file");
    }
    // The checks all come before the first change, so a definition that throws leaves the file as
    // it was.
    for (std::uint32_t i = 0; i < layout.width; ++i) {
        if (byteOwner_[layout.offset + i] >= 0) {
            throw std::logic_error("register \"" + layout.name + "\" overlaps another");
        }
    }
    const std::uint32_t mask = WidthMask(layout.width);
    layout.readOnly &= mask;
    layout.writeOneToClear &= mask;
    layout.selfClearing &= mask;
    layout.value &= mask & ~layout.selfClearing;
    const int index = static_cast<int>(registers_.size());
    for (std::uint32_t i = 0; i < layout.width; ++i) {
        byteOwner_[layout.offset + i] = index;
    }
    // The layout is copied here because it is moved into layouts_ below. registers_ stays in
    // definition order, since byteOwner_ refers to it by index.
    registers_.push_back(Register{layout, layout.value, {}, {}});
    // Kept in offset order for Layouts() (registers are mostly defined in
    // that order: then the new one goes at the end).
    auto at = layouts_.empty() || layouts_.back().offset < layout.offset
                  ? layouts_.end()
                  : std::lower_bound(layouts_.begin(), layouts_.end(), layout.offset,
                                     [](const RegisterLayout &defined, std::uint32_t offset) {
                                         return defined.offset < offset;
                                     });
    layouts_.insert(at, std::move(layout));
    return *this;
}

RegisterFile &RegisterFile::DefineBytes(std::uint32_t first, std::uint32_t count, const std::string &name,
                                        std::uint32_t readOnly)
{
    // Room for all of them at once (growing at least twofold, as push_back would).
    if (registers_.capacity() < registers_.size() + count) {
        registers_.reserve(std::max(registers_.size() + count, 2 * registers_.capacity()));
        layouts_.reserve(std::max(layouts_.size() + count, 2 * layouts_.capacity()));
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        Define({.offset = first + i,
                .width = 1,
                .name = name + "[" + std::to_string(i) + "]",
                .readOnly = readOnly});
    }
    return *this;
}

// An offset past a register's first byte is refused too, because hooks and Set work on whole
// registers.
RegisterFile::Register &RegisterFile::Named(std::uint32_t offset, const char *what)
{
    Register *reg = At(offset);
    if (!reg || reg->layout.offset != offset) {
        throw std::logic_error(std::string(what) + ": no register starts at offset " +
                               std::to_string(offset));
    }
    return *reg;
}

void RegisterFile::OnWrite(std::uint32_t offset, WriteHook hook)
{
    Named(offset, "OnWrite").onWrite = std::move(hook);
}

void RegisterFile::OnRead(std::uint32_t offset, ReadHook hook)
{
    Named(offset, "OnRead").onRead = std::move(hook);
}

void RegisterFile::Observe(Observer observer)
{
    observers_.push_back(std::move(observer));
}

bool RegisterFile::Defines(std::uint32_t offset) const
{
    const Register *reg = At(offset);
    return reg && reg->layout.offset == offset;
}

std::uint32_t RegisterFile::Get(std::uint32_t offset) const
{
    const Register *reg = At(offset);
    return reg && reg->layout.offset == offset ? reg->value : 0;
}

std::uint32_t RegisterFile::Peek(std::uint32_t offset) const
{
    const Register *reg = At(offset);
    if (!reg || reg->layout.offset != offset) {
        return 0;
    }
    // The hook's result is masked as in Read: self-clearing bits give 0 whatever the hook returns.
    return (reg->onRead ? reg->onRead(reg->value) : reg->value) & WidthMask(reg->layout.width) &
           ~reg->layout.selfClearing;
}

const RegisterLayout *RegisterFile::LayoutAt(std::uint32_t offset) const
{
    const Register *reg = At(offset);
    // The pointer leads into registers_, so a later Define may invalidate it.
    return reg ? &reg->layout : nullptr;
}

void RegisterFile::Set(std::uint32_t offset, std::uint32_t value)
{
    Register &reg = Named(offset, "Set");
    // Only the width and the self-clearing bits limit the value; read-only and write-1-to-clear
    // bits can be changed from here.
    reg.value = value & WidthMask(reg.layout.width) & ~reg.layout.selfClearing;
}

void RegisterFile::Notify(const RegisterAccess &access) const
{
    // Those there now: an observer may add observers.
    auto observer = observers_.begin();
    for (std::size_t count = observers_.size(); count > 0; --count, ++observer) {
        (*observer)(access);
    }
}

std::uint32_t RegisterFile::Read(std::uint32_t offset, std::uint32_t size)
{
    std::uint32_t out = 0;
    // Each pass handles one register or one uncovered byte. Take 4 bytes read at offset 2, where a
    // 4-byte register at 0 holds 0x11223344 and nothing follows: start and bytes are both 2,
    // 0x1122 lands in the low half of out, and two uncovered bytes make it 0xFFFF1122.
    for (std::uint32_t i = 0; i < size;) {
        Register *reg = At(offset + i);
        if (!reg) {
            out |= 0xFFu << (8 * i);
            ++i;
            continue;
        }
        // The bytes of this register the access covers.
        const std::uint32_t start = offset + i - reg->layout.offset;
        const std::uint32_t bytes = std::min(size - i, reg->layout.width - start);
        const std::uint32_t mask = WidthMask(bytes) << (8 * start);
        const std::uint32_t seen = (reg->onRead ? reg->onRead(reg->value) : reg->value) &
                                   WidthMask(reg->layout.width) & ~reg->layout.selfClearing;
        out |= ((seen & mask) >> (8 * start)) << (8 * i);
        Notify(RegisterAccess{false, reg->layout.offset, reg->layout.name, mask, seen & mask, reg->value,
                              reg->value});
        i += bytes;
    }
    return out;
}

void RegisterFile::Write(std::uint32_t offset, std::uint32_t value, std::uint32_t size)
{
    for (std::uint32_t i = 0; i < size;) {
        Register *reg = At(offset + i);
        if (!reg) {
            ++i;
            continue;
        }
        const RegisterLayout &layout = reg->layout;
        const std::uint32_t start = offset + i - layout.offset;
        const std::uint32_t bytes = std::min(size - i, layout.width - start);
        const std::uint32_t mask = WidthMask(bytes) << (8 * start);
        // Read-only and self-clearing bits stay in as the host sent them, so the hook can see a 1
        // that the register never stores.
        const std::uint32_t written = (((value >> (8 * i)) & WidthMask(bytes)) << (8 * start)) & mask;
        const std::uint32_t plain = mask & ~layout.readOnly & ~layout.writeOneToClear & ~layout.selfClearing;
        RegisterAccess access{true, layout.offset, layout.name, mask, written, reg->value, 0};
        std::uint32_t next = (reg->value & ~plain) | (written & plain);
        // Write-1-to-clear bits are not in plain, so next still has their old values here. Writing
        // the single byte 0x01 to a 2-byte register holding 0x0101, all of it write-1-to-clear,
        // leaves 0x0100.
        next &= ~(written & layout.writeOneToClear & ~layout.readOnly);
        reg->value = next & ~layout.selfClearing;
        access.after = reg->value;
        // The hook runs once the new value is stored, so a Set from inside it is not overwritten.
        if (reg->onWrite) {
            reg->onWrite(access);
            access.after = reg->value;
        }
        Notify(access);
        i += bytes;
    }
}

nlohmann::ordered_json DescribeRegisters(const RegisterFile &file)
{
    auto out = nlohmann::ordered_json::object();
    for (const auto &layout : file.Layouts()) {
        // Get runs no read hook. Registers that share a name share one entry, which ends up with
        // the value from the highest offset.
        out[layout.name] = HexText(file.Get(layout.offset), static_cast<int>(2 * layout.width));
    }
    return out;
}

IndexDataPorts::IndexDataPorts(RegisterFile &file, std::uint32_t indexPort, std::uint32_t dataPort,
                               std::uint8_t indexMask)
    : file_(&file), indexPort_(indexPort), dataPort_(dataPort), indexMask_(indexMask)
{
}

std::uint32_t IndexDataPorts::Read(std::uint32_t port, std::uint32_t size)
{
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
        std::uint32_t byte = 0xFF;
        if (port + i == indexPort_) {
            byte = index_;
        } else if (port + i == dataPort_) {
            byte = file_->Read(index_ & indexMask_, 1);
        }
        value |= byte << (8 * i);
    }
    return value;
}

void IndexDataPorts::Write(std::uint32_t port, std::uint32_t value, std::uint32_t size)
{
    // Bytes are handled in port order, so with the data port right after the index port one 2-byte
    // write does both: 0x5A10 sets the index to 0x10, then writes 0x5A to offset 0x10 (mask 0xFF).
    for (std::uint32_t i = 0; i < size; ++i) {
        const auto byte = static_cast<std::uint8_t>(value >> (8 * i));
        if (port + i == indexPort_) {
            index_ = byte;
        } else if (port + i == dataPort_) {
            file_->Write(index_ & indexMask_, byte, 1);
        }
    }
}

std::uint32_t RegisterPorts::Read(std::uint32_t port, std::uint32_t size)
{
    // A port below base_ wraps to a huge offset that no register covers. With base 0x400, a 2-byte
    // read at 0x3FF gives 0xFF, then the byte at offset 0.
    return file_.Read(port - base_, size);
}

void RegisterPorts::Write(std::uint32_t port, std::uint32_t value, std::uint32_t size)
{
    file_.Write(port - base_, value, size);
}

} // namespace sim
