// The texts handed to OutputDebugStringA, in order.
#ifndef SIM_BOARD_DEBUG_CAPTURE_H
#define SIM_BOARD_DEBUG_CAPTURE_H

#include <string>
#include <vector>

namespace sim {

class DebugCapture {
public:
    void append(std::string text) { texts_.push_back(std::move(text)); }
    void clear() { texts_.clear(); }
    const std::vector<std::string> &texts() const { return texts_; }
    // Every text joined, as a debugger would show the stream.
    std::string joined() const
    {
        std::string out;
        for (const auto &text : texts_) {
            out += text;
        }
        return out;
    }

private:
    std::vector<std::string> texts_;
};

} // namespace sim

#endif
