#include "platform/foundation/RegularExpression.h"

#include "platform/foundation/Text.h"

#include <unicode/uregex.h>
#include <unicode/utext.h>

namespace platform::foundation {

struct RegularExpression::Compiled {
    URegularExpression *regex = nullptr;
    ~Compiled() {
        if (regex != nullptr) {
            uregex_close(regex);
        }
    }
};

namespace {

struct TextHandle {
    UText *text = nullptr;
    ~TextHandle() {
        if (text != nullptr) {
            utext_close(text);
        }
    }
};

} // namespace

RegularExpression::RegularExpression(std::string_view pattern, Options options)
    : pattern_(pattern), compiled_(std::make_unique<Compiled>()) {
    if (!isValidUtf8(pattern)) {
        throw RegularExpressionError("the pattern is not UTF-8");
    }
    UErrorCode status = U_ZERO_ERROR;
    TextHandle text;
    text.text = utext_openUTF8(nullptr, pattern_.data(), static_cast<int64_t>(pattern_.size()), &status);
    UParseError parseError{};
    uint32_t flags = options.caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0;
    compiled_->regex = uregex_openUText(text.text, flags, &parseError, &status);
    if (U_FAILURE(status)) {
        throw RegularExpressionError(
            "the pattern \"" + pattern_ + "\" does not compile (" + u_errorName(status) + " at offset " +
            std::to_string(parseError.offset) + ")");
    }
}

RegularExpression::~RegularExpression() = default;

std::optional<RegularExpression::Match> RegularExpression::firstMatch(std::string_view text) const {
    if (!isValidUtf8(text)) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    TextHandle handle;
    // A clone per search: a compiled expression keeps the text and the match state of its last search.
    URegularExpression *regex = uregex_clone(compiled_->regex, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    Compiled clone{regex};
    handle.text = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    uregex_setUText(regex, handle.text, &status);
    if (U_FAILURE(status) || !uregex_find(regex, 0, &status) || U_FAILURE(status)) {
        return std::nullopt;
    }
    int32_t groups = uregex_groupCount(regex, &status);
    Match match;
    for (int32_t group = 0; group <= groups; ++group) {
        // UTF-8 text gives native indexes in bytes.
        int64_t start = uregex_start64(regex, group, &status);
        int64_t end = uregex_end64(regex, group, &status);
        if (U_FAILURE(status) || start < 0 || end < start) {
            match.ranges.emplace_back();
            status = U_ZERO_ERROR;
            continue;
        }
        match.ranges.push_back(Range{static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)});
    }
    return match;
}

std::optional<std::string_view> RegularExpression::Match::group(std::string_view text, std::size_t index) const {
    if (index >= ranges.size() || !ranges[index] || ranges[index]->location + ranges[index]->length > text.size()) {
        return std::nullopt;
    }
    return text.substr(ranges[index]->location, ranges[index]->length);
}

} // namespace platform::foundation
