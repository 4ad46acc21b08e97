// The real machine's board description as read from a file a user may have
// edited: any text is refused with a reason or read, never a crash; what is
// read has both identity texts and ordered ranges, and written out again in
// the same form it reads back to the same description.
#include <cstdint>
#include <string>
#include <string_view>

#include "components/hwacc_linux/board_description.h"
#include "fuzz/support/fuzz_target.h"

namespace {

// Puts each range on a line of its own with decimal bounds, so a port range whose first and last
// are both 128 becomes "port = 128-128". The round trip therefore needs a parser that takes a key
// more than once and adds to its list.
std::string Written(const hwacc_board::Description &description)
{
    std::string text = "board_vendor = " + description.identity.vendor + "\nboard_name = " +
                       description.identity.name + "\n";
    // An empty list writes no line at all, so its key is simply absent from the text and must read
    // back as empty.
    const auto ranges = [&text](const char *key, const std::vector<hwacc_board::Range> &list) {
        for (const hwacc_board::Range &range : list)
            text += std::string(key) + " = " + std::to_string(range.first) + "-" + std::to_string(range.last) + "\n";
    };
    ranges("port", description.ports);
    ranges("msr", description.msrs);
    ranges("memory", description.memory);
    return text;
}

// Compares position by position, so the same ranges in another order count as a change. The size
// check comes first because the loop indexes both lists by the length of a.
bool SameRanges(const std::vector<hwacc_board::Range> &a, const std::vector<hwacc_board::Range> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].first != b[i].first || a[i].last != b[i].last)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The view carries the length, as the input has no terminating zero and may hold zeros inside.
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    hwacc_board::Description description;
    std::string reason;
    if (!hwacc_board::ParseDescription(text, description, reason)) {
        FuzzCheck(!reason.empty(), "a refused description without a reason");
        return 0;
    }
    FuzzCheck(!description.identity.vendor.empty() && !description.identity.name.empty(), "an empty identity");
    for (const auto *list : {&description.ports, &description.msrs, &description.memory}) {
        for (const hwacc_board::Range &range : *list)
            FuzzCheck(range.first <= range.last, "a range that ends before it starts");
    }
    // Comments, spacing, hex and comma lists are lost here, so the parsed descriptions are
    // compared, not the texts.
    const std::string written = Written(description);
    // A fresh object, so values from the first parse cannot hide something the second one dropped.
    hwacc_board::Description again;
    FuzzCheck(hwacc_board::ParseDescription(written, again, reason), "a description written back is refused");
    FuzzCheck(again.identity.vendor == description.identity.vendor && again.identity.name == description.identity.name,
              "the identity changed when written back");
    FuzzCheck(SameRanges(again.ports, description.ports) && SameRanges(again.msrs, description.msrs) &&
                  SameRanges(again.memory, description.memory),
              "the ranges changed when written back");
    return 0;
}

std::vector<FuzzSeed> FuzzSeeds()
{
    const auto seed = [](const char *name, const std::string &text) {
        return FuzzSeed{name, std::vector<std::uint8_t>(text.begin(), text.end())};
    };
    // "no name" and "bad range" have to be refused: accepted, they would fail the identity check
    // and the first <= last check. The msr in "crlf" is 2^64 - 1, the largest unsigned 64-bit
    // value.
    return {
        seed("shipped", "# board\nboard_vendor = ZENT\nboard_name = MODEL TK77-B R5\n"
                        "port = 0x2E-0x2F, 0x295-0x296, 0x80\nmsr = 0x150\nmemory = 0xFED00000-0xFEDFFFFF\n"),
        seed("no name", "board_vendor = ZENT\n"),
        seed("bad range", "board_vendor = A\nboard_name = B\nport = 9-8\n"),
        seed("crlf", "board_vendor = A\r\nboard_name = B\r\nmsr=18446744073709551615\r\n"),
    };
}
