// A plain text table: columns padded to their widest cell.
#ifndef TOOLS_BOARDCTL_TEXT_TABLE_H
#define TOOLS_BOARDCTL_TEXT_TABLE_H

#include <string>
#include <vector>

namespace boardctl {

class TextTable {
public:
    explicit TextTable(std::vector<std::string> header) { rows_.push_back(std::move(header)); }
    void Add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
    // One line a row, two spaces between columns; the last column is not
    // padded.
    std::string Text() const;
    size_t Rows() const { return rows_.size(); }

private:
    std::vector<std::vector<std::string>> rows_;
};

// Display width of UTF-8 text (code points; the texts hold no wide characters).
size_t DisplayWidth(const std::string &text);

} // namespace boardctl

#endif
