#pragma once

// Texts read eight bytes a word, for comparing and hashing header names (mostly ASCII, mostly short) without a loop
// a byte: the header list's name matching and the signed list's merging of names.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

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

// |text|, shorter than eight bytes, as one word without a call: each byte lands in it (some twice) at places fixed by
// the length alone, the rest zero, so that texts of one length give equal words exactly when their bytes are equal.
inline std::uint64_t shortWord(std::string_view text) {
    const std::size_t size = text.size();
    if (size >= 4) {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        std::memcpy(&low, text.data(), 4);
        std::memcpy(&high, text.data() + size - 4, 4);
        return low | (static_cast<std::uint64_t>(high) << 32);
    }
    if (size == 0) {
        return 0;
    }
    const auto byte = [&](std::size_t at) { return static_cast<std::uint64_t>(static_cast<unsigned char>(text[at])); };
    return byte(0) | (byte(size / 2) << 8) | (byte(size - 1) << 16);
}

// Calls |visit| with each word of |text|: eight bytes at a time, the last word overlapping the one before it, and a
// text shorter than eight bytes as its shortWord.
template <typename Visit> inline void forEachWord(std::string_view text, Visit visit) {
    if (text.size() < 8) {
        visit(shortWord(text), 0);
        return;
    }
    for (std::size_t i = 0; i < text.size(); i += 8) {
        const std::size_t at = std::min(i, text.size() - 8);
        visit(wordAt(text, at), at);
    }
}

// Whether |text| has a byte beyond ASCII; a text of up to 16 bytes (most names) in one or two words, without a loop.
inline bool hasNonAscii(std::string_view text) {
    std::uint64_t high = 0;
    if (text.size() < 8) {
        high = shortWord(text);
    } else if (text.size() <= 16) {
        high = wordAt(text, 0) | wordAt(text, text.size() - 8);
    } else {
        forEachWord(text, [&](std::uint64_t word, std::size_t) { high |= word; });
    }
    return (high & kHighBits) != 0;
}

// The two words of |text| (up to 16 bytes) that stand for it in a comparison: its shortWord and none for fewer than
// eight bytes, else the first and the last eight bytes.
inline std::pair<std::uint64_t, std::uint64_t> twoWords(std::string_view text) {
    if (text.size() < 8) {
        return {shortWord(text), 0};
    }
    return {wordAt(text, 0), wordAt(text, text.size() - 8)};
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
    if (a.size() <= 16) {
        const auto [x0, x1] = twoWords(a);
        const auto [y0, y1] = twoWords(b);
        high = x0 | y0 | x1 | y1;
        difference = (asciiLower(x0) ^ asciiLower(y0)) | (asciiLower(x1) ^ asciiLower(y1));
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

} // namespace clientruntime::detail
