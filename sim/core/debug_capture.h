// The texts handed to OutputDebugStringA, in order. They are kept in one
// buffer, one allocation for many texts; Texts() splits it when asked.
#ifndef SIM_CORE_DEBUG_CAPTURE_H
#define SIM_CORE_DEBUG_CAPTURE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class DebugCapture {
public:
    void Append(std::string_view text)
    {
        joined_ += text;
        ends_.push_back(joined_.size());
    }
    void Clear()
    {
        joined_.clear();
        ends_.clear();
        texts_.clear();
    }
    const std::vector<std::string> &Texts() const
    {
        for (std::size_t i = texts_.size(); i < ends_.size(); ++i) {
            const std::size_t start = i == 0 ? 0 : ends_[i - 1];
            texts_.emplace_back(joined_, start, ends_[i] - start);
        }
        return texts_;
    }
    // Every text joined, as a debugger would show the stream.
    std::string Joined() const { return joined_; }

private:
    std::string joined_;
    std::vector<std::size_t> ends_;              // where each text ends in joined_
    mutable std::vector<std::string> texts_;     // the first texts, split
};

} // namespace sim

#endif
