// Index-to-code tables: entry k is the hardware or firmware code of value k
// of an item. The table's length is the item's option count, fixed when it
// compiles: a table is made from the item's option list (or its count), so
// one with an entry too many or too few does not build.
#ifndef ITEMS_FRAMEWORK_CODE_TABLE_H
#define ITEMS_FRAMEWORK_CODE_TABLE_H

#include <stddef.h>
#include <stdint.h>

template <class Code, size_t N>
struct CodeTable {
    Code codes[N];

    static constexpr uint32_t kCount = uint32_t(N);

    // The code of index; false for an index past the table.
    constexpr bool CodeOf(uint32_t index, Code *code) const
    {
        if (index >= kCount)
            return false;
        *code = codes[index];
        return true;
    }

    // The first index whose code is code; false when no entry has it.
    constexpr bool IndexOf(Code code, uint32_t *index) const
    {
        for (uint32_t k = 0; k < kCount; ++k) {
            if (codes[k] == code) {
                *index = k;
                return true;
            }
        }
        return false;
    }
};

// The codes of an option-list item, one per option name.
template <class Code, size_t N>
consteval CodeTable<Code, N> CodesFor(const char *const (&options)[N], const Code (&codes)[N])
{
    (void)options;
    CodeTable<Code, N> table{};
    for (size_t k = 0; k < N; ++k)
        table.codes[k] = codes[k];
    return table;
}

// The codes of a range item of Count values.
template <uint32_t Count, class Code, size_t N>
consteval CodeTable<Code, N> CodesForCount(const Code (&codes)[N])
{
    static_assert(N == Count, "a code table has one entry per value of its item");
    CodeTable<Code, N> table{};
    for (size_t k = 0; k < N; ++k)
        table.codes[k] = codes[k];
    return table;
}

#endif
