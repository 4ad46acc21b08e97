// A GUID in the UEFI byte layout: the 32-bit, 16-bit and 16-bit parts
// little-endian, then eight bytes as written.
#ifndef SIM_CORE_GUID_H
#define SIM_CORE_GUID_H

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

struct Guid {
    std::array<std::uint8_t, 16> bytes{};

    // "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9", with or without braces.
    static std::optional<Guid> Parse(std::string_view text);
    // Parse() that throws std::invalid_argument; for constants.
    static Guid Of(std::string_view text);
    // The registry form without braces, upper case.
    std::string Text() const;

    auto operator<=>(const Guid &) const = default;
};

} // namespace sim

#endif
