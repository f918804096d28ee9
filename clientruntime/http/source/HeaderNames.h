#pragma once

#include "clientruntime/AsciiWords.h"

#include <optional>
#include <string>
#include <string_view>

namespace clientruntime::detail {

class HeaderNameMatcher {
public:
    explicit HeaderNameMatcher(std::string_view name);

    // Small enough to be inlined into a list's scan: an ASCII text of up to 16 bytes (most names) is two words
    // compared with the name's, lower-cased when the matcher was made; anything else goes the long way.
    [[nodiscard]] bool matches(std::string_view other) const {
        if (ascii_ && other.size() <= 16) {
            const auto [first, last] = twoWords(other);
            if (((first | last) & kHighBits) == 0) {
                // An ASCII name and an ASCII text of another length never match.
                return other.size() == name_.size() &&
                       ((asciiLower(first) ^ lowered_.first) | (asciiLower(last) ^ lowered_.second)) == 0;
            }
        }
        return matchesLongWay(other);
    }

private:
    // A name of ASCII bytes against a text of another length, which matches only through a byte of the text beyond
    // ASCII; otherwise the byte-wise comparison, then the lower-cased forms when either side is not ASCII.
    [[nodiscard]] bool matchesLongWay(std::string_view other) const;
    [[nodiscard]] bool matchesFolded(std::string_view other) const;
    [[nodiscard]] const std::string &folded() const;

    std::string_view name_;
    bool ascii_;
    // twoWords of an ASCII name of up to 16 bytes, lower-cased.
    std::pair<std::uint64_t, std::uint64_t> lowered_{};
    mutable std::optional<std::string> folded_;
};

} // namespace clientruntime::detail
