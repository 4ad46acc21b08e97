/*
 * Lays out rows of text cells in two passes: the first finds each column's widest cell, the second
 * pads to that width.
 */
#include "tools/boardctl/text_table.h"

#include <algorithm>

namespace boardctl {

size_t DisplayWidth(const std::string &text)
{
    // UTF-8 continuation bytes look like 10xxxxxx, so leaving them out counts code points: "é" is
    // the bytes C3 A9 and counts 1.
    return static_cast<size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u; }));
}

std::string TextTable::Text() const
{
    std::vector<size_t> widths;
    for (const auto &row : rows_) {
        // Rows may differ in length; widths grows to the longest one.
        if (widths.size() < row.size())
            widths.resize(row.size(), 0);
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], DisplayWidth(row[i]));
    }
    std::string text;
    for (const auto &row : rows_) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size())
                line += std::string(widths[i] - DisplayWidth(row[i]) + 2, ' ');
        }
        text += line + "\n";
    }
    return text;
}

} // namespace boardctl
