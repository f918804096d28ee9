/*
 * Converts setting texts into typed values, with an empty result for text that does not fit. The
 * converters work independently, keep no state, and neither trim spaces nor throw on bad text.
 */
#include "sdkruntime/SettingConverters.h"

#include <charconv>
#include <limits>
#include <string_view>

namespace sdkruntime::settingconverters {

std::optional<std::string> nonEmptyText(const std::string &text) {
    return text.empty() ? std::nullopt : std::optional(text);
}

// The match is exact and case-sensitive, so "TRUE" and "1" give no value.
std::optional<bool> boolean(const std::string &text) {
    if (text == "true") {
        return true;
    }
    if (text == "false") {
        return false;
    }
    return std::nullopt;
}

// Accepts an optional sign followed by decimal digits only: "+5" gives 5 and "-3" gives -3, while
// "+", "+-5" and "5x" give no value. Zero and negative numbers pass, so a lower limit is left to
// the caller.
std::optional<std::int64_t> maxAttempts(const std::string &text) {
    std::string_view rest(text);
    const bool negative = rest.starts_with('-');
    if (negative || rest.starts_with('+')) {
        rest.remove_prefix(1);
    }
    if (rest.empty()) {
        return std::nullopt;
    }
    for (char c : rest) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    // from_chars takes the minus sign itself, never a plus.
    std::string_view digits = negative ? std::string_view(text) : rest;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Catches numbers beyond 64 bits, which the digit check above lets through.
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    // Leaving out the minimum makes the range symmetric, so every returned value can be negated
    // without overflow.
    if (value == std::numeric_limits<std::int64_t>::min()) {
        return std::nullopt;
    }
    return value;
}

} // namespace sdkruntime::settingconverters
