#include "platform/foundation/Text.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>

namespace platform::foundation {

namespace {

// Decodes the code point at |i| and advances; a negative value marks malformed input (one byte consumed).
UChar32 next(std::string_view text, std::size_t &i) {
    int32_t index = static_cast<int32_t>(i);
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t *>(text.data()), index, static_cast<int32_t>(text.size()), c);
    i = static_cast<std::size_t>(index);
    return c;
}

bool fitsIcu(std::string_view text) {
    return text.size() < static_cast<std::size_t>(INT_MAX);
}

} // namespace

bool isValidUtf8(std::string_view text) {
    if (!fitsIcu(text)) {
        return false;
    }
    std::size_t i = 0;
    while (i < text.size()) {
        if (next(text, i) < 0) {
            return false;
        }
    }
    return true;
}

std::optional<char32_t> nextUtf8Scalar(std::string_view text, std::size_t &at) {
    if (!fitsIcu(text) || at >= text.size()) {
        return std::nullopt;
    }
    const UChar32 c = next(text, at);
    if (c < 0) {
        return std::nullopt;
    }
    return static_cast<char32_t>(c);
}

bool isWhitespaceOrNewline(char32_t c) {
    return c == U'\t' || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029 ||
           u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

std::string trimmingWhitespaceAndNewlines(std::string_view text) {
    if (!fitsIcu(text)) {
        return std::string(text);
    }
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t at = begin;
        UChar32 c = next(text, at);
        if (c < 0 || !isWhitespaceOrNewline(static_cast<char32_t>(c))) {
            break;
        }
        begin = at;
    }
    // Walk forward remembering where the last non-space code point ended.
    std::size_t end = begin;
    std::size_t i = begin;
    while (i < text.size()) {
        UChar32 c = next(text, i);
        if (c < 0 || !isWhitespaceOrNewline(static_cast<char32_t>(c))) {
            end = i;
        }
    }
    return std::string(text.substr(begin, end - begin));
}

std::string lowercased(std::string_view text) {
    if (!isValidUtf8(text)) {
        std::string out(text);
        std::transform(out.begin(), out.end(), out.begin(), [](char ch) {
            return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
        });
        return out;
    }
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (!isValidUtf8(a) || !isValidUtf8(b)) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
                   return lower(x) == lower(y);
               });
    }
    icu::UnicodeString ua = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
    icu::UnicodeString ub = icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
    return ua.caseCompare(ub, U_FOLD_CASE_DEFAULT) == 0;
}

bool equalCanonically(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    if (!isValidUtf8(a) || !isValidUtf8(b)) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return false;
    }
    icu::UnicodeString ua = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
    icu::UnicodeString ub = icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
    icu::UnicodeString na = nfc->normalize(ua, status);
    icu::UnicodeString nb = nfc->normalize(ub, status);
    return U_SUCCESS(status) && na == nb;
}

std::string canonicallyComposed(std::string_view text) {
    if (!isValidUtf8(text)) {
        return std::string(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    const icu::UnicodeString composed = nfc->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    std::string out;
    composed.toUTF8String(out);
    return out;
}

std::string markupEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default: {
                auto byte = static_cast<unsigned char>(c);
                if (byte >= 0x01 && byte < 0x20 && c != '\t' && c != '\n') {
                    out += "&#" + std::to_string(byte) + ";";
                } else {
                    out += c;
                }
            }
        }
    }
    return out;
}

} // namespace platform::foundation
