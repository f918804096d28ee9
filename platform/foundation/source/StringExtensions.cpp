#include "platform/foundation/StringExtensions.h"

#include "platform/foundation/Base64Error.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"

namespace platform::foundation {

namespace {

bool isAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// A host name: labels of ASCII letters, digits, "-" and "_" separated by dots (Url::parse has refused what is not
// ASCII). |needTld|: at least two labels, the last of two or more ASCII letters.
bool isHostName(std::string_view host, bool needTld) {
    if (host.empty() || host.front() == '.' || host.back() == '.') {
        return false;
    }
    std::size_t labels = 0;
    std::size_t start = 0;
    std::string_view last;
    while (start <= host.size()) {
        std::size_t dot = host.find('.', start);
        std::string_view label =
            host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.empty()) {
            return false;
        }
        for (char c : label) {
            if (!isAsciiAlpha(c) && !isAsciiDigit(c) && c != '-' && c != '_') {
                return false;
            }
        }
        ++labels;
        last = label;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (!needTld) {
        return true;
    }
    if (labels < 2 || last.size() < 2) {
        return false;
    }
    for (char c : last) {
        if (!isAsciiAlpha(c)) {
            return false;
        }
    }
    return true;
}

// host[:port] followed by nothing or by a path, query or fragment.
bool isHostAndRest(std::string_view text, bool needTld) {
    std::size_t end = text.find_first_of("/?#");
    std::string_view authority = text.substr(0, end);
    if (authority.starts_with('[')) {
        std::size_t close = authority.find(']');
        return close != std::string_view::npos && close > 1 &&
               (close + 1 == authority.size() || authority[close + 1] == ':');
    }
    std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos) {
        std::string_view port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5) {
            return false;
        }
        for (char c : port) {
            if (!isAsciiDigit(c)) {
                return false;
            }
        }
        authority = authority.substr(0, colon);
    }
    return isHostName(authority, needTld);
}

bool isEmailAddress(std::string_view text) {
    std::size_t at = text.find('@');
    if (at == 0 || at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos) {
        return false;
    }
    for (char c : text.substr(0, at)) {
        if (!isAsciiAlpha(c) && !isAsciiDigit(c) && c != '.' && c != '_' && c != '%' && c != '+' && c != '-') {
            return false;
        }
    }
    return isHostName(text.substr(at + 1), true);
}

} // namespace

bool isNullOrWhitespace(const std::optional<std::string> &text) {
    return !text || isEmptyOrWhitesapce(*text);
}

bool isEmptyOrWhitesapce(std::string_view text) {
    return text.empty() || platform::foundation::trimmingWhitespaceAndNewlines(text).empty();
}

std::optional<std::string> trim(const std::optional<std::string> &text) {
    if (!text) {
        return std::nullopt;
    }
    return platform::foundation::trimmingWhitespaceAndNewlines(*text);
}

std::string trim(std::string_view text) {
    return platform::foundation::trimmingWhitespaceAndNewlines(text);
}

bool equalCaseInsensitive(const std::optional<std::string> &a, const std::optional<std::string> &b) {
    if (!a && !b) {
        return true;
    }
    if (!a || !b) {
        return false;
    }
    return platform::foundation::equalIgnoringCase(*a, *b);
}

bool equalCaseInsensitive(std::string_view a, std::string_view b) {
    return platform::foundation::equalIgnoringCase(a, b);
}

bool isValidUrl(std::string_view text) {
    // Url::parse is the one reader of URLs: the portal page loads only what it reads, so a text it refuses (spaces,
    // characters that need percent-encoding, a port past 65535, "host:port" read as a scheme) is no link either.
    // The link's shape is then judged on the parts it read.
    std::optional<Url> url = Url::parse(text);
    if (text.empty() || !url) {
        return false;
    }
    const UrlComponents &parts = url->components();
    const std::optional<std::string> &scheme = parts.scheme();
    if (scheme && equalIgnoringCase(*scheme, "mailto")) {
        return !parts.percentEncodedHost() && !parts.percentEncodedQuery() && !parts.percentEncodedFragment() &&
               isEmailAddress(parts.percentEncodedPath());
    }
    if (scheme) {
        if (!parts.percentEncodedHost()) {
            return false; // "app:payload"
        }
        // "scheme://[userinfo@]host[:port]...": the authority starts after the "//" that follows the scheme.
        std::string_view rest = text.substr(scheme->size() + 3);
        std::size_t at = rest.substr(0, rest.find_first_of("/?#")).rfind('@');
        if (at != std::string_view::npos) {
            rest.remove_prefix(at + 1);
        }
        return isHostAndRest(rest, false);
    }
    if (parts.percentEncodedHost()) {
        return false; // "//host": a reference, not a link
    }
    if (text.find('@') != std::string_view::npos) {
        return isEmailAddress(text);
    }
    return isHostAndRest(text, true);
}

std::string toBase64(std::string_view text) {
    if (!platform::foundation::isValidUtf8(text)) {
        throw Base64Error::encodeFailed();
    }
    return platform::foundation::base64Encoded(text);
}

std::string fromBase64(std::string_view text) {
    std::optional<std::string> bytes = platform::foundation::base64Decoded(text);
    if (!bytes || !platform::foundation::isValidUtf8(*bytes)) {
        throw Base64Error::decodeFailed();
    }
    return std::move(*bytes);
}

} // namespace platform::foundation
