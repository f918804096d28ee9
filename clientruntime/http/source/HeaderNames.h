#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace clientruntime::detail {

// The byte-wise comparison, inline: a list's scan runs it on every entry.
inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Eight ASCII bytes at once, each of "A" to "Z" given its 0x20 bit.
constexpr std::uint64_t asciiLower(std::uint64_t word) {
    const std::uint64_t atLeastA = word + (0x80 - 'A') * kOnes;
    const std::uint64_t aboveZ = word + (0x7f - 'Z') * kOnes;
    return word | (((atLeastA & ~aboveZ) & kHighBits) >> 2);
}

// The word of the eight bytes of |text| from |at|; |text| has at least that many.
inline std::uint64_t wordAt(std::string_view text, std::size_t at) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, 8);
    return word;
}

// Calls |visit| with each word of |text|: eight bytes at a time, the last word overlapping the one before it, and a
// text shorter than eight bytes as one word padded with zeros.
template <typename Visit> inline void forEachWord(std::string_view text, Visit visit) {
    if (text.size() < 8) {
        std::uint64_t word = 0;
        if (!text.empty()) {
            std::memcpy(&word, text.data(), text.size());
        }
        visit(word, 0);
        return;
    }
    for (std::size_t i = 0; i < text.size(); i += 8) {
        const std::size_t at = std::min(i, text.size() - 8);
        visit(wordAt(text, at), at);
    }
}

// Whether |text| has a byte beyond ASCII.
inline bool hasNonAscii(std::string_view text) {
    std::uint64_t high = 0;
    forEachWord(text, [&](std::uint64_t word, std::size_t) { high |= word; });
    return (high & kHighBits) != 0;
}

enum class Verdict { equal, different, notAscii };

// Names of ASCII bytes alone are equal as lower-case forms exactly when they are equal byte for byte once each
// letter is lower-cased; every other name needs Unicode lower-casing. Every word is compared, without a branch per
// word: header names are short.
inline Verdict compareAscii(std::string_view a, std::string_view b) {
    std::uint64_t high = 0;
    if (a.size() != b.size()) {
        forEachWord(a, [&](std::uint64_t word, std::size_t) { high |= word; });
        forEachWord(b, [&](std::uint64_t word, std::size_t) { high |= word; });
        return (high & kHighBits) != 0 ? Verdict::notAscii : Verdict::different;
    }
    std::uint64_t difference = 0;
    if (a.size() < 8) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        if (!a.empty()) {
            std::memcpy(&x, a.data(), a.size());
            std::memcpy(&y, b.data(), b.size());
        }
        high = x | y;
        difference = asciiLower(x) ^ asciiLower(y);
    } else {
        forEachWord(a, [&](std::uint64_t x, std::size_t at) {
            const std::uint64_t y = wordAt(b, at);
            high |= x | y;
            difference |= asciiLower(x) ^ asciiLower(y);
        });
    }
    if ((high & kHighBits) != 0) {
        return Verdict::notAscii;
    }
    return difference == 0 ? Verdict::equal : Verdict::different;
}

class HeaderNameMatcher {
public:
    explicit HeaderNameMatcher(std::string_view name);

    [[nodiscard]] bool matches(std::string_view other) const {
        // A name of ASCII bytes and a text of another length are equal lower-cased only when the text has a byte
        // beyond ASCII: the name is looked at once, when the matcher is made, rather than at every entry.
        if (ascii_ && name_.size() != other.size()) {
            return hasNonAscii(other) && matchesFolded(other);
        }
        switch (compareAscii(name_, other)) {
            case Verdict::equal:
                return true;
            case Verdict::different:
                return false;
            case Verdict::notAscii:
                break;
        }
        return matchesFolded(other);
    }

private:
    [[nodiscard]] bool matchesFolded(std::string_view other) const;
    [[nodiscard]] const std::string &folded() const;

    std::string_view name_;
    bool ascii_;
    mutable std::optional<std::string> folded_;
};

} // namespace clientruntime::detail
