// No exception may leave a contract function: its callers are C and code
// built without exceptions. A board operation that fails (a state folder
// that cannot be written, a write a test interrupted) becomes an error of
// the board, and the function returns its failure value; a failure to keep
// state is also what Board::KeepState reports.
#ifndef SIM_SHIMS_GUARDED_CALL_H
#define SIM_SHIMS_GUARDED_CALL_H

#include <exception>
#include <string>

#include "sim/core/board.h"

namespace sim {

template <class Result, class Call>
Result GuardedCall(const char *function, Result failure, Call &&call) noexcept
{
    try {
        return call();
    } catch (const StateError &error) {
        try {
            Board::Instance().RecordStateFailure(function, error.what());
        } catch (...) {
        }
    } catch (const std::exception &error) {
        try {
            Board::Instance().RecordError(std::string(function) + " failed: " + error.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            Board::Instance().RecordError(std::string(function) + " failed");
        } catch (...) {
        }
    }
    return failure;
}

} // namespace sim

#endif
