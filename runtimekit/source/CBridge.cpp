#include "runtimekit/CBridge.h"

#include "runtimekit/CommonRunTimeError.h"

#include <tazu/common/array_list.h>
#include <tazu/common/assert.h>
#include <tazu/common/error.h>
#include <tazu/common/string.h>

#include <cstdint>
#include <cstring>

namespace runtimekit {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The range the second byte of a sequence led by |lead| must lie in; {0, 0} for a byte that leads nothing.
struct SecondByteRange {
    unsigned char low = 0;
    unsigned char high = 0;
    int length = 0;
};

SecondByteRange secondByteRange(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {0x80, 0xBF, 2};
    }
    if (lead == 0xE0) {
        return {0xA0, 0xBF, 3};
    }
    if (lead == 0xED) {
        return {0x80, 0x9F, 3};
    }
    if (lead >= 0xE1 && lead <= 0xEF) {
        return {0x80, 0xBF, 3};
    }
    if (lead == 0xF0) {
        return {0x90, 0xBF, 4};
    }
    if (lead >= 0xF1 && lead <= 0xF3) {
        return {0x80, 0xBF, 4};
    }
    if (lead == 0xF4) {
        return {0x80, 0x8F, 4};
    }
    return {};
}

// Whether no byte has its top bit set: the bytes are read as whole words, the last one overlapping the one before,
// so a short text (a header's name or value) takes a few steps and no byte loop.
bool isAscii(std::string_view bytes) {
    constexpr std::uint64_t kTopBits = 0x8080808080808080ULL;
    const char *p = bytes.data();
    const std::size_t n = bytes.size();
    if (n >= 8) {
        std::uint64_t seen = 0;
        std::uint64_t word;
        for (std::size_t i = 0; i + 8 <= n; i += 8) {
            std::memcpy(&word, p + i, sizeof word);
            seen |= word;
        }
        std::memcpy(&word, p + n - 8, sizeof word);
        return ((seen | word) & kTopBits) == 0;
    }
    if (n >= 4) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, p, sizeof head);
        std::memcpy(&tail, p + n - 4, sizeof tail);
        return ((head | tail) & static_cast<std::uint32_t>(kTopBits)) == 0;
    }
    unsigned seen = 0;
    for (std::size_t i = 0; i < n; ++i) {
        seen |= static_cast<unsigned char>(p[i]);
    }
    return (seen & 0x80U) == 0;
}

} // namespace

std::string decodeUtf8Lossily(std::string_view bytes) {
    if (isAscii(bytes)) {
        return std::string(bytes);
    }
    std::string out;
    // Valid bytes are copied in runs; only a broken sequence interrupts a run.
    std::size_t runStart = 0;
    std::size_t i = 0;
    // ASCII, the usual text, eight bytes a step.
    while (i + 8 <= bytes.size()) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        if ((word & 0x8080808080808080ULL) != 0) {
            break;
        }
        i += 8;
    }
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        SecondByteRange range = secondByteRange(lead);
        // Take the sequence as far as it is valid; a break replaces what was taken with one U+FFFD and goes on at
        // the byte that broke it.
        std::size_t taken = 1;
        bool complete = range.length != 0;
        for (int k = 1; complete && k < range.length; ++k) {
            if (i + taken >= bytes.size()) {
                complete = false;
                break;
            }
            auto next = static_cast<unsigned char>(bytes[i + taken]);
            unsigned char low = k == 1 ? range.low : 0x80;
            unsigned char high = k == 1 ? range.high : 0xBF;
            if (next < low || next > high) {
                complete = false;
                break;
            }
            ++taken;
        }
        if (!complete) {
            if (out.empty()) {
                out.reserve(bytes.size() + kReplacement.size());
            }
            out.append(bytes.substr(runStart, i - runStart));
            out += kReplacement;
            runStart = i + taken;
        }
        i += taken;
    }
    if (runStart == 0) {
        return std::string(bytes);
    }
    out.append(bytes.substr(runStart));
    return out;
}

tazu_byte_cursor cursorOverCText(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        throw CommonRunTimeError(CRTError(TAZU_ERROR_INVALID_ARGUMENT, "A text holds a NUL byte."));
    }
    return cursorOver(text);
}

tazu_byte_cursor cursorOverCText(const std::optional<std::string> &text) {
    return text ? cursorOverCText(std::string_view(*text)) : tazu_byte_cursor{};
}

std::string stringFromCursor(tazu_byte_cursor cursor) {
    if (cursor.len == 0) {
        return {};
    }
    return decodeUtf8Lossily(std::string_view(reinterpret_cast<const char *>(cursor.ptr), cursor.len));
}

std::string stringFromTazuString(const tazu_string *string) {
    if (string == nullptr) {
        return {};
    }
    return decodeUtf8Lossily(std::string_view(tazu_string_c_str(string), string->len));
}

namespace {

template <typename Item, typename Convert>
std::vector<std::string> stringsFromList(const tazu_array_list &list, Convert convert) {
    std::vector<std::string> texts;
    if (list.length == 0) {
        return texts;
    }
    TAZU_FATAL_ASSERT_WITH_TEXT(list.data != nullptr, "!list->length || list->data");
    texts.reserve(list.length);
    const auto *items = static_cast<const Item *>(list.data);
    for (std::size_t i = 0; i < list.length; ++i) {
        texts.push_back(convert(items[i]));
    }
    return texts;
}

} // namespace

std::vector<std::string> stringsFromCursorList(const tazu_array_list &list) {
    return stringsFromList<tazu_byte_cursor>(list, stringFromCursor);
}

std::vector<std::string> stringsFromStringList(const tazu_array_list &list) {
    return stringsFromList<const tazu_string *>(list, stringFromTazuString);
}

CursorArray::CursorArray(const std::vector<std::string> &texts) : copies_(texts) {
    cursors_.reserve(copies_.size());
    for (const std::string &copy : copies_) {
        cursors_.push_back(tazu_byte_cursor_from_array(copy.c_str(), copy.size()));
    }
}

} // namespace runtimekit
