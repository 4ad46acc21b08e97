// The texts handed to OutputDebugStringA, in order.
#ifndef SIM_CORE_DEBUG_CAPTURE_H
#define SIM_CORE_DEBUG_CAPTURE_H

#include <string>
#include <vector>

namespace sim {

class DebugCapture {
public:
    void Append(std::string text) { texts_.push_back(std::move(text)); }
    void Clear() { texts_.clear(); }
    const std::vector<std::string> &Texts() const { return texts_; }
    // Every text joined, as a debugger would show the stream.
    std::string Joined() const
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
