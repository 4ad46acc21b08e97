// The board description of a real machine: the identity (DMI board vendor
// and name) that says the machine is this board, and the address ranges per
// space where writes may go once writes are enabled. The hardware-access
// library reads it at its first call; host tools link it to say what they
// found before they load anything.
#ifndef COMPONENTS_HWACC_LINUX_BOARD_DESCRIPTION_H
#define COMPONENTS_HWACC_LINUX_BOARD_DESCRIPTION_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hwacc_board {

enum class Space : uint8_t { kPort, kMsr, kMemory };

// Inclusive bounds.
struct Range {
    uint64_t first = 0;
    uint64_t last = 0;
};

struct Identity {
    std::string vendor;
    std::string name;
};

struct Description {
    Identity identity;
    std::vector<Range> ports;
    std::vector<Range> msrs;
    std::vector<Range> memory;

    // Whether [address, address + length) lies inside one range of space
    // (length 0 counts as 1).
    bool Covers(Space space, uint64_t address, uint64_t length) const;
};

// Parses the text of a description; false with the reason (line number and
// what is wrong) when it is malformed.
bool ParseDescription(std::string_view text, Description &description, std::string &reason);

// Reads and parses the file at path; false with the reason (the system's
// reason when it cannot be read).
bool LoadDescription(const std::string &path, Description &description, std::string &reason);

// The machine's identity under root ("" or "/" for the machine itself):
// <root>/sys/class/dmi/id/board_vendor and board_name, surrounding white
// space trimmed. False with the reason when either cannot be read.
bool ReadIdentity(const std::string &root, Identity &identity, std::string &reason);

// Whether the machine is the described board (both texts equal).
bool Matches(const Description &description, const Identity &found);

// "found <vendor> <name>, expected <vendor> <name>" (texts quoted).
std::string MismatchText(const Description &description, const Identity &found);

} // namespace hwacc_board

#endif
