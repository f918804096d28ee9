/*
 * Looks up and edits HTTP header fields held as an ordered list of name and value pairs, and words
 * status codes. Requests and responses share one search that ignores letter case and stops at the
 * first match, so reads and edits of a repeated name concern its first entry only.
 */
#include "platform/net/UrlRequest.h"

#include "platform/net/HttpUrlResponse.h"

#include <algorithm>
#include <cctype>

namespace platform::net {

namespace {

// Sizes are compared first because std::equal reads as many characters from b as a holds. The
// casts matter too: std::tolower is undefined for a negative char.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A template so that it yields a mutable iterator for the editing methods and a const one for the
// readers.
template <class Fields> auto findField(Fields &fields, std::string_view name) {
    return std::find_if(fields.begin(), fields.end(), [&](const auto &field) { return sameName(field.first, name); });
}

} // namespace

void UrlRequest::addValue(std::string_view value, std::string_view name) {
    auto field = findField(headerFields, name);
    if (field == headerFields.end()) {
        headerFields.emplace_back(std::string(name), std::string(value));
    } else {
        // Joins onto the existing entry instead of adding a second one: "Accept: a" followed by
        // adding "b" under "accept" gives "Accept: a, b", with the first spelling of the name
        // kept.
        field->second += ", ";
        field->second += value;
    }
}

void UrlRequest::setValue(std::string_view value, std::string_view name) {
    auto field = findField(headerFields, name);
    if (field == headerFields.end()) {
        headerFields.emplace_back(std::string(name), std::string(value));
    } else {
        // Replaces the value only; the entry keeps its place and its name's spelling.
        field->second = std::string(value);
    }
}

std::optional<std::string> UrlRequest::value(std::string_view name) const {
    auto field = findField(headerFields, name);
    // A field present with an empty value gives an empty string, while nullopt means no such
    // field.
    return field == headerFields.end() ? std::nullopt : std::optional<std::string>(field->second);
}

// A response may repeat a name, as with Set-Cookie; read headerFields directly to see the later
// entries.
std::optional<std::string> HttpUrlResponse::value(std::string_view name) const {
    auto field = findField(headerFields, name);
    return field == headerFields.end() ? std::nullopt : std::optional<std::string>(field->second);
}

std::string HttpUrlResponse::localizedString(int statusCode) {
    struct Phrase {
        int code;
        const char *text;
    };
    static constexpr Phrase kPhrases[] = {
        {100, "continue"},
        {101, "switching protocols"},
        {200, "no error"},
        {201, "created"},
        {202, "accepted"},
        {203, "non-authoritative information"},
        {204, "no content"},
        {205, "reset content"},
        {206, "partial content"},
        {300, "multiple choices"},
        {301, "moved permanently"},
        {302, "found"},
        {303, "see other"},
        {304, "not modified"},
        {305, "needs proxy"},
        {307, "temporarily redirected"},
        {308, "permanent redirect"},
        {400, "bad request"},
        {401, "unauthorized"},
        {402, "payment required"},
        {403, "forbidden"},
        {404, "not found"},
        {405, "method not allowed"},
        {406, "unacceptable"},
        {407, "proxy authentication required"},
        {408, "request timed out"},
        {409, "conflict"},
        {410, "no longer exists"},
        {411, "length required"},
        {412, "precondition failed"},
        {413, "request too large"},
        {414, "requested URL too long"},
        {415, "unsupported media type"},
        {416, "requested range not satisfiable"},
        {417, "expectation failed"},
        {422, "unprocessable entity"},
        {429, "too many requests"},
        {500, "internal server error"},
        {501, "unimplemented"},
        {502, "bad gateway"},
        {503, "service unavailable"},
        {504, "gateway timed out"},
        {505, "unsupported version"},
    };
    // Exact codes go before the ranges below: 404 gives "not found", while 418, absent from the
    // table, falls through to "client error".
    for (const Phrase &phrase : kPhrases) {
        if (phrase.code == statusCode) {
            return phrase.text;
        }
    }
    if (statusCode >= 100 && statusCode < 200) {
        return "informational";
    }
    if (statusCode >= 200 && statusCode < 300) {
        return "success";
    }
    if (statusCode >= 300 && statusCode < 400) {
        return "redirected";
    }
    if (statusCode >= 400 && statusCode < 500) {
        return "client error";
    }
    if (statusCode >= 500 && statusCode < 600) {
        return "server error";
    }
    // Codes below 100 or above 599 give an empty string.
    return {};
}

} // namespace platform::net
