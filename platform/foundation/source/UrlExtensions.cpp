/*
 * Looks up query parameters and renders URLs with their sensitive parts hidden. The lookup goes
 * through the parsed URL components, while the masking works on plain text and so also handles
 * strings that are not well-formed URLs. Masking replaces the whole query and the last non-empty
 * piece after a colon, unless that colon belongs to the scheme's "//" or introduces a port.
 */
#include "platform/foundation/UrlExtensions.h"

#include <algorithm>

namespace platform::foundation {

// The first item with the name wins when the query repeats it. An unparsable URL, a URL without a
// query and an absent name all give nullopt.
std::optional<std::string> queryParameterValue(const platform::foundation::Url &url, std::string_view name) {
    auto components = platform::foundation::UrlComponents::parse(url.absoluteString());
    if (!components) {
        return std::nullopt;
    }
    auto items = components->queryItems();
    if (!items) {
        return std::nullopt;
    }
    for (const auto &item : *items) {
        if (item.name == name) {
            return item.value;
        }
    }
    return std::nullopt;
}

namespace {

// True for empty text as well, so "host:" with nothing after the colon counts as having a port.
bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string maskedUrl(std::string_view url) {
    std::string_view head = url.substr(0, url.find('?'));
    bool hadQuery = head.size() < url.size();
    // The first place a payload's ":" may sit: the scheme's own ":" ("app:<payload>"), or, after "//", the
    // authority unless what follows its last ":" is a port ("quorvel://start:<payload>" but "host:8443").
    std::size_t from = 0;
    if (auto colon = head.find(':'); colon != std::string_view::npos) {
        from = colon;
        if (head.substr(colon + 1).starts_with("//")) {
            std::size_t authorityStart = colon + 3;
            std::size_t authorityEnd = std::min(head.find('/', authorityStart), head.size());
            std::string_view authority = head.substr(authorityStart, authorityEnd - authorityStart);
            std::size_t hostStart = authority.rfind('@') == std::string_view::npos ? 0 : authority.rfind('@') + 1;
            std::string_view hostPort = authority.substr(hostStart);
            std::size_t portColon = hostPort.rfind(':');
            // Colons inside a bracketed IPv6 host such as "[::1]" are no port separator, so only a
            // colon after the "]" is considered.
            std::size_t bracket = hostPort.rfind(']');
            bool payload = portColon != std::string_view::npos &&
                           (bracket == std::string_view::npos || portColon > bracket) &&
                           !allDigits(hostPort.substr(portColon + 1));
            from = payload ? authorityStart + hostStart : authorityEnd;
        }
    }
    std::string out;
    // The payload is the last piece between ":"s that is not empty ("app:<payload>::").
    auto end = head.find_last_not_of(':');
    auto last = end == std::string_view::npos ? std::string_view::npos : head.rfind(':', end);
    if (last != std::string_view::npos && last >= from) {
        out = std::string(head.substr(0, last + 1)) + "xxx";
    } else {
        out = std::string(head);
    }
    if (hadQuery) {
        out += "?xxx";
    }
    return out;
}

} // namespace platform::foundation
