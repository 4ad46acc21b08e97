// Standard output of boardctl: text or JSON, and whether it all reached
// its destination (a full disk, a closed pipe).
#ifndef TOOLS_BOARDCTL_OUTPUT_H
#define TOOLS_BOARDCTL_OUTPUT_H

#include <nlohmann/json.hpp>
#include <string>

namespace boardctl {

class Output {
public:
    explicit Output(bool json) : json_(json) {}
    // Collects the output in *capture instead of writing it (a server's
    // answer); Flush then has nothing to send.
    Output(bool json, std::string *capture) : json_(json), capture_(capture) {}
    bool Json() const { return json_; }

    void Write(const std::string &text) const;
    // One JSON document, indented; or one compact line (JSON Lines).
    void WriteJson(const nlohmann::ordered_json &json) const;
    void WriteJsonLine(const nlohmann::ordered_json &json) const;
    // Sends what is buffered; throws Failure(kExitOutput) when any write
    // so far failed.
    void Flush() const;

private:
    bool json_;
    std::string *capture_ = nullptr;
    mutable int writeError_ = 0; // errno of the first failed write
};

} // namespace boardctl

#endif
