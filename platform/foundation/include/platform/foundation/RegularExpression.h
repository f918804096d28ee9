#pragma once

#include "platform/foundation/Error.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

// A pattern that does not compile; description() says where and why.
class RegularExpressionError : public Error {
public:
    explicit RegularExpressionError(std::string detail) : detail_(std::move(detail)) {}
    [[nodiscard]] std::string description() const override { return detail_; }

private:
    std::string detail_;
};

// A compiled regular expression (ICU syntax, over UTF-8 text). Immutable once made; any thread.
class RegularExpression {
public:
    struct Options {
        bool caseInsensitive = false;
    };

    // The byte range of one group in the searched text; none for a group that took no part.
    struct Range {
        std::size_t location = 0;
        std::size_t length = 0;
    };
    // Group 0 is the whole match.
    struct Match {
        std::vector<std::optional<Range>> ranges;
        [[nodiscard]] std::size_t numberOfRanges() const { return ranges.size(); }
        [[nodiscard]] std::optional<std::string_view> group(std::string_view text, std::size_t index) const;
    };

    // Throws RegularExpressionError.
    RegularExpression(std::string_view pattern, Options options);
    explicit RegularExpression(std::string_view pattern) : RegularExpression(pattern, Options{}) {}
    ~RegularExpression();
    RegularExpression(const RegularExpression &) = delete;
    RegularExpression &operator=(const RegularExpression &) = delete;

    [[nodiscard]] const std::string &pattern() const { return pattern_; }

    // The first match anywhere in |text|; none when there is none or |text| is not UTF-8.
    [[nodiscard]] std::optional<Match> firstMatch(std::string_view text) const;

private:
    struct Compiled;
    std::string pattern_;
    std::unique_ptr<Compiled> compiled_;
};

} // namespace platform::foundation
