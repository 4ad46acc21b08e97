// A fuzz input as a command line: words separated by NUL bytes, after the
// program's name, as main receives them.
#ifndef FUZZ_SUPPORT_ARGUMENT_WORDS_H
#define FUZZ_SUPPORT_ARGUMENT_WORDS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Owns the words and the pointers into them, so what Pointers() returns is valid only while this
// object lives.
class ArgumentWords {
public:
    ArgumentWords(const char *program, const std::uint8_t *data, std::size_t size)
    {
        words_.emplace_back(program);
        const std::string_view text(reinterpret_cast<const char *>(data), size);
        std::size_t start = 0;
        // The limit includes the program's name, so at most 63 words come from the input and the
        // rest is dropped. "a", NUL, NUL, "b" gives "a", "" and "b"; a trailing NUL adds no empty
        // word.
        while (start < text.size() && words_.size() < kMostWords) {
            const std::size_t end = text.find('\0', start);
            words_.emplace_back(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
        // Done only once words_ is complete: growing the vector can move the strings and leave
        // earlier pointers dangling.
        for (std::string &word : words_)
            pointers_.push_back(word.data());
        // Ends the array as argv ends; Count() leaves it out.
        pointers_.push_back(nullptr);
    }

    int Count() const { return static_cast<int>(words_.size()); }
    char **Pointers() { return pointers_.data(); }
    const std::vector<std::string> &Words() const { return words_; }

private:
    static constexpr std::size_t kMostWords = 64;
    std::vector<std::string> words_;
    std::vector<char *> pointers_;
};

// Seeds: a command line of words.
inline std::vector<std::uint8_t> CommandLineSeed(std::initializer_list<std::string_view> words)
{
    std::vector<std::uint8_t> bytes;
    bool first = true;
    for (std::string_view word : words) {
        // NUL goes between words only: "check" and "bios.cap" make 5 + 1 + 8 = 14 bytes.
        if (!first)
            bytes.push_back(0);
        first = false;
        bytes.insert(bytes.end(), word.begin(), word.end());
    }
    return bytes;
}

#endif
