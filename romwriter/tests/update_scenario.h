// The simulated board set up for an update-library scenario, with the
// board's own image, capsules built from it, and what reached the
// firmware's services (from the access log).
#ifndef ROMWRITER_TESTS_UPDATE_SCENARIO_H
#define ROMWRITER_TESTS_UPDATE_SCENARIO_H

#include <cstdint>
#include <string>
#include <vector>

#include "sim/core/board.h"

// The built-in board without its secure-flash policy (sections for StartBoard).
inline constexpr const char *kNoPolicySections = R"("secureFlash": {"policy": false})";

// The installed flash as the board holds it now.
std::vector<uint8_t> InstalledImage();
// A capsule of the kind the firmware accepts, holding image.
std::vector<uint8_t> CapsuleOf(const std::vector<uint8_t> &image);
// A capsule of the built-in board's own image, made once per process (call
// it before forking, so that every fresh process shares it).
const std::vector<uint8_t> &BuiltInBoardCapsule();
// The flash image inside a capsule (at the standard offset).
uint8_t *ImageIn(std::vector<uint8_t> &capsule);

// SMI values raised on the service port with a register record, in order.
std::vector<uint8_t> ServiceSmis(sim::Board &board);
// Values written to a port, in order.
std::vector<uint8_t> PortWrites(sim::Board &board, uint32_t port);
// CMOS writes as (index, value) pairs, in order.
std::vector<std::pair<uint8_t, uint8_t>> CmosWrites(sim::Board &board);

// How many times value occurs in values.
size_t CountOf(const std::vector<uint8_t> &values, uint8_t value);

#endif
