/*
 * Quotes single values for use in a list header and splits list headers back into their elements.
 * The string splitter honours quotes and undoes the escapes that quoteHeaderValue writes, while
 * the date splitter counts commas, since an HTTP date has one of its own. Both give nullopt for an
 * absent header and throw a HeaderDeserializationError with the whole header when its form is
 * wrong.
 */
#include "clientruntime/HeaderListValues.h"

#include "clientruntime/HeaderDeserializationError.h"

#include "platform/foundation/Text.h"

#include <algorithm>

namespace clientruntime {

namespace {

using platform::foundation::trimmingWhitespaceAndNewlines;

// The trim of the header utilities: white space and line breaks, Unicode's, at both ends.
bool needsTrimming(std::string_view value) {
    return trimmingWhitespaceAndNewlines(value).size() != value.size();
}

// The search goes on behind the inserted text, so a replacement is not matched again: four
// backslashes halve to two, not to one. |from| must not be empty, or the loop would match forever.
std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

// A value is quoted only if a reader would otherwise split or trim it: a,b becomes "a,b" in
// quotes, while a backslash alone does not cause quoting and then stays unescaped.
std::string quoteHeaderValue(std::string_view value) {
    const bool needsQuoting = needsTrimming(value) || value.find_first_of("\",()") != std::string_view::npos;
    if (!needsQuoting) {
        return std::string(value);
    }
    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted += '"';
    for (char c : value) {
        if (c == '\\' || c == '"') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// For a, "b,c" , d the elements are a, then b,c and then d. An empty element between commas is
// kept, but a trailing comma adds none.
std::optional<std::vector<std::string>> splitHeaderListValues(const std::optional<std::string> &header) {
    if (!header) {
        return std::nullopt;
    }
    const std::string_view text = *header;
    auto fail = [&]() -> HeaderDeserializationError {
        return HeaderDeserializationError(HeaderDeserializationError::Case::invalidStringHeaderList, *header);
    };
    std::vector<std::string> elements;
    std::size_t at = 0;
    while (true) {
        while (at < text.size() && isBlank(text[at])) {
            ++at;
        }
        if (at >= text.size()) {
            return elements;
        }
        if (text[at] == '"') {
            std::size_t scan = at + 1;
            while (scan < text.size() && text[scan] != '"') {
                // A backslash takes the next character with it, so an escaped quote does not end
                // the element. The scan can thus step past the end, which counts as a missing
                // closing quote below.
                scan += text[scan] == '\\' ? 2 : 1;
            }
            if (scan >= text.size()) {
                throw fail();
            }
            std::string element(text.substr(at + 1, scan - at - 1));
            at = scan + 1;
            while (at < text.size() && isBlank(text[at])) {
                ++at;
            }
            if (at < text.size()) {
                // Only blanks may stand between a closing quote and the next comma.
                if (text[at] != ',') {
                    throw fail();
                }
                ++at;
            }
            element = replacingAll(std::move(element), "\\\"", "\"");
            elements.push_back(replacingAll(std::move(element), "\\\\", "\\"));
        } else {
            // Without a further comma the element runs to the end, and |at| then lands one past
            // the size, which is why the end checks use >= and not ==.
            const std::size_t comma = std::min(text.find(',', at), text.size());
            elements.push_back(trimmingWhitespaceAndNewlines(text.substr(at, comma - at)));
            at = comma + 1;
        }
        if (at >= text.size()) {
            return elements;
        }
    }
}

std::optional<std::vector<std::string>> splitHttpDateHeaderListValues(const std::optional<std::string> &header) {
    if (!header) {
        return std::nullopt;
    }
    const std::string_view text = *header;
    const auto commas = std::count(text.begin(), text.end(), ',');
    // A single date, or text without a comma, comes back whole and untrimmed.
    if (commas <= 1) {
        return std::vector<std::string>{*header};
    }
    // n dates hold n commas of their own and n - 1 between them, 2n - 1 in all, so an even count
    // cannot be a list of dates.
    if (commas % 2 == 0) {
        throw HeaderDeserializationError(HeaderDeserializationError::Case::invalidTimestampHeaderList, *header);
    }
    std::vector<std::string> elements;
    std::size_t start = 0;
    std::size_t seen = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // The second, fourth and so on are the separators; |seen| moves only at a comma because &&
        // stops early elsewhere.
        if (text[at] == ',' && ++seen % 2 == 0) {
            elements.push_back(trimmingWhitespaceAndNewlines(text.substr(start, at - start)));
            start = at + 1;
        }
    }
    std::string last = trimmingWhitespaceAndNewlines(text.substr(start));
    if (!last.empty()) {
        elements.push_back(std::move(last));
    }
    return elements;
}

} // namespace clientruntime
