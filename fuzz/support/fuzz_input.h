// Reads a fuzz input as a stream of little-endian fields; past the end every
// field reads 0 and every byte run is empty, so a target never needs to
// check how much is left before it asks.
#ifndef FUZZ_SUPPORT_FUZZ_INPUT_H
#define FUZZ_SUPPORT_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

class FuzzInput {
public:
    FuzzInput(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return offset_ >= size_; }
    std::size_t Left() const { return size_ - offset_; }

    template <class T>
    T Take()
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < sizeof(T) && offset_ < size_; ++i)
            value |= std::uint64_t{data_[offset_++]} << (8 * i);
        return static_cast<T>(value);
    }

    // Up to count bytes (fewer at the end of the input).
    std::span<const std::uint8_t> Bytes(std::size_t count)
    {
        const std::size_t n = count < Left() ? count : Left();
        std::span<const std::uint8_t> bytes(data_ + offset_, n);
        offset_ += n;
        return bytes;
    }
    std::span<const std::uint8_t> Rest() { return Bytes(Left()); }
    std::string_view RestAsText()
    {
        const auto rest = Rest();
        return {reinterpret_cast<const char *>(rest.data()), rest.size()};
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

#endif
