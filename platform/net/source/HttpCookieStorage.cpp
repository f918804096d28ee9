/*
 * Keeps HTTP cookies in memory and decides which go with a request. "Set-Cookie" fields are parsed
 * into cookies whose domain and path are settled against the answering URL; storing them replaces,
 * adds or removes entries by name, domain and path. For a request, the unexpired entries that
 * match its host, path and scheme are picked and ordered, then joined into one "Cookie" value. A
 * domain with a leading "." covers subdomains, one without it a single host. The entries, their
 * order counter and the replaceable clock are used under one mutex.
 */
#include "platform/net/HttpCookieStorage.h"

#include <libpsl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>

namespace platform::net {

using platform::foundation::Url;

namespace {

using Clock = HttpCookieStorage::Clock;

char lowerAscii(char c) {
    // The cast matters: std::tolower is undefined for a negative char, which bytes above 0x7F can
    // be.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return lowerAscii(c); });
    return out;
}

bool equalsAsciiIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal would otherwise read past the end of a
    // shorter |b|.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// The result is a view into |text|, so it must be copied to outlive it.
std::string_view trimSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool isIpAddress(std::string_view host) {
    // A colon cannot occur in a host name, so it marks an IPv6 address; otherwise digits and dots
    // alone count as IPv4.
    if (host.find(':') != std::string_view::npos) {
        return true;
    }
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return c == '.' || std::isdigit(static_cast<unsigned char>(c));
    });
}

// RFC 6265, section 5.1.3; both in lower case, |domain| without a leading ".".
bool domainMatches(std::string_view host, std::string_view domain) {
    if (host == domain) {
        return true;
    }
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.' &&
           !isIpAddress(host);
}

// RFC 6265, section 5.1.4.
bool pathMatches(std::string_view requestPath, std::string_view cookiePath) {
    if (requestPath == cookiePath) {
        return true;
    }
    if (!requestPath.starts_with(cookiePath)) {
        return false;
    }
    // Here the request path is longer than the cookie's, so the index is in range. Cookie path
    // "/docs" covers "/docs/a" but not "/docsets".
    return cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/';
}

std::string defaultPath(const Url &url) {
    std::string path = url.path();
    if (path.empty() || path.front() != '/') {
        return "/";
    }
    // The directory of the path without its last slash: "/docs/a.html" gives "/docs", and "/a"
    // gives "/".
    std::size_t last = path.rfind('/');
    return last == 0 ? "/" : path.substr(0, last);
}

std::string requestPath(const Url &url) {
    std::string path = url.components().percentEncodedPath();
    // A URL without a path asks for "/", so cookies of path "/" match it too.
    return path.empty() ? "/" : path;
}

std::string hostOf(const Url &url) {
    // Lower case is what domainMatches() expects; a URL without a host gives the empty text.
    return lowerAscii(url.host().value_or(""));
}

bool isPublicSuffix(const std::string &domain) {
    const psl_ctx_t *psl = psl_builtin();
    // PSL_TYPE_NO_STAR_RULE leaves out the list's default rule, under which an unlisted top-level
    // name would count as a public suffix.
    return psl != nullptr && psl_is_public_suffix2(psl, domain.c_str(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
}

// "Wdy, DD Mon YYYY HH:MM:SS GMT" and the other forms of section 5.1.1, read leniently.
// |seconds| after |from|, held to the dates the clock can hold (RFC 6265 section 5.2.2: past the latest, the
// latest); years like 1601 and 9999 lie outside them.
Clock::time_point clampedTime(Clock::time_point from, long long seconds) {
    using std::chrono::duration_cast;
    const long long base = duration_cast<std::chrono::seconds>(from.time_since_epoch()).count();
    const long long latest = duration_cast<std::chrono::seconds>(Clock::time_point::max().time_since_epoch()).count();
    const long long earliest = duration_cast<std::chrono::seconds>(Clock::time_point::min().time_since_epoch()).count();
    // Compared in whole seconds before adding, so the sum below is formed only where it fits the
    // clock.
    if (seconds >= latest - base) {
        return Clock::time_point::max();
    }
    if (seconds <= earliest - base) {
        return Clock::time_point::min();
    }
    return from + std::chrono::seconds(seconds);
}

// Splits the text into tokens and gives each to the first part still missing that it fits: time,
// day, month, year. The order in the text hardly matters: "Sun, 06 Nov 1994 08:49:37 GMT",
// "06-Nov-94" with a time, and "Nov 6 08:49:37 1994" are all read. Tokens that fit nothing, such
// as "Sun" and "GMT", are passed over.
std::optional<Clock::time_point> parseCookieDate(std::string_view text) {
    static constexpr std::string_view kMonths[] = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    std::optional<int> hour, minute, second, day, month, year;
    auto isDelimiter = [](char c) {
        auto u = static_cast<unsigned char>(c);
        // The colon (0x3A) is left out so that a time stays one token; "-" is in, which splits
        // "06-Nov-94".
        return u == 0x09 || (u >= 0x20 && u <= 0x2F) || (u >= 0x3B && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
               (u >= 0x7B && u <= 0x7E);
    };
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isDelimiter(text[i])) {
            ++i;
        }
        std::size_t start = i;
        while (i < text.size() && !isDelimiter(text[i])) {
            ++i;
        }
        std::string_view token = text.substr(start, i - start);
        // Happens only when delimiters end the text.
        if (token.empty()) {
            continue;
        }
        int h = 0, m = 0, s = 0;
        // Tried before the day, which would otherwise take the "08" of "08:49:37". The copy gives
        // sscanf the terminating zero a view lacks.
        if (!hour && std::sscanf(std::string(token).c_str(), "%2d:%2d:%2d", &h, &m, &s) == 3) {
            hour = h;
            minute = m;
            second = s;
            continue;
        }
        int number = 0;
        auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), number);
        std::size_t digits = static_cast<std::size_t>(end - token.data());
        // All leading digits are counted, so "1994" has four and is left for the year. With the
        // day already set, "94" goes on to the year as well.
        if (!day && ec == std::errc() && digits >= 1 && digits <= 2) {
            day = number;
            continue;
        }
        if (!month && token.size() >= 3) {
            std::string prefix = lowerAscii(token.substr(0, 3));
            auto found = std::find(std::begin(kMonths), std::end(kMonths), prefix);
            if (found != std::end(kMonths)) {
                month = static_cast<int>(found - std::begin(kMonths)) + 1;
                continue;
            }
        }
        if (!year && ec == std::errc() && digits >= 2 && digits <= 4) {
            year = number;
        }
    }
    if (!hour || !day || !month || !year) {
        return std::nullopt;
    }
    int y = *year;
    // Two-digit years: 94 becomes 1994 and 24 becomes 2024. A three-digit year stays as it is and
    // fails the check for 1601 below.
    if (y >= 70 && y <= 99) {
        y += 1900;
    } else if (y >= 0 && y <= 69) {
        y += 2000;
    }
    if (*day < 1 || *day > 31 || y < 1601 || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0.
    tm.tm_year = y - 1900;
    tm.tm_mon = *month - 1;
    tm.tm_mday = *day;
    tm.tm_hour = *hour;
    tm.tm_min = *minute;
    tm.tm_sec = *second;
    // timegm reads the fields as UTC, so the machine's time zone has no effect.
    return clampedTime(Clock::time_point(), static_cast<long long>(::timegm(&tm)));
}

// One "Set-Cookie" value (section 5.2) from |url|; none when it is to be ignored.
std::optional<HttpCookie> parseSetCookie(std::string_view field, const Url &url, Clock::time_point now) {
    // A control character (a tab aside) ignores the field (RFC 6265bis, section 5.6): a CR or LF in a cookie
    // would end the "Cookie" line it is sent back in.
    if (std::any_of(field.begin(), field.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return (u < 0x20 && u != 0x09) || u == 0x7F;
        })) {
        return std::nullopt;
    }
    std::size_t semicolon = field.find(';');
    std::string_view pair = field.substr(0, semicolon);
    // Split at the first "=", so "a=b=c" is the cookie "a" with the value "b=c". A pair without
    // "=" or with an empty name gives no cookie.
    std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    HttpCookie cookie;
    cookie.name = std::string(trimSpaces(pair.substr(0, equals)));
    cookie.value = std::string(trimSpaces(pair.substr(equals + 1)));
    if (cookie.name.empty()) {
        return std::nullopt;
    }
    std::string host = hostOf(url);
    // Gathered first and settled after the loop, since the outcome must not depend on whether
    // Max-Age or Expires comes first. Of repeated attributes the last usable one counts.
    std::optional<std::string> domainAttribute;
    std::optional<std::string> pathAttribute;
    std::optional<Clock::time_point> expires;
    std::optional<Clock::time_point> maxAgeExpiry;
    std::string_view rest = semicolon == std::string_view::npos ? std::string_view() : field.substr(semicolon + 1);
    while (!rest.empty()) {
        std::size_t next = rest.find(';');
        std::string_view attribute = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
        std::size_t eq = attribute.find('=');
        std::string_view name = trimSpaces(attribute.substr(0, eq));
        std::string_view value =
            eq == std::string_view::npos ? std::string_view() : trimSpaces(attribute.substr(eq + 1));
        if (equalsAsciiIgnoringCase(name, "expires")) {
            // An unreadable date is passed over and leaves any earlier one in force.
            if (auto date = parseCookieDate(value)) {
                expires = date;
            }
        } else if (equalsAsciiIgnoringCase(name, "max-age")) {
            long long seconds = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            // The whole value must be a number that fits; "10x" is ignored, and Expires then
            // decides if present.
            if (ec == std::errc() && end == value.data() + value.size() && !value.empty()) {
                // Zero or less gives the earliest time, which storeLocked() sees as expired: this
                // is how a server removes a cookie.
                maxAgeExpiry = seconds <= 0 ? Clock::time_point::min() : clampedTime(now, seconds);
            }
        } else if (equalsAsciiIgnoringCase(name, "domain")) {
            if (!value.empty()) {
                // One leading dot is dropped, so ".example.com" and "example.com" mean the same
                // here.
                std::string domain = lowerAscii(value.front() == '.' ? value.substr(1) : value);
                domainAttribute = domain;
            }
        } else if (equalsAsciiIgnoringCase(name, "path")) {
            if (!value.empty() && value.front() == '/') {
                pathAttribute = std::string(value);
            }
        } else if (equalsAsciiIgnoringCase(name, "secure")) {
            cookie.isSecure = true;
        } else if (equalsAsciiIgnoringCase(name, "httponly")) {
            cookie.isHTTPOnly = true;
        }
    }
    // Max-Age wins over Expires. With neither, expiresDate stays empty and the cookie never counts
    // as expired.
    if (maxAgeExpiry) {
        cookie.expiresDate = *maxAgeExpiry;
    } else if (expires) {
        cookie.expiresDate = *expires;
    }
    if (domainAttribute && !domainAttribute->empty()) {
        if (isPublicSuffix(*domainAttribute)) {
            if (*domainAttribute != host) {
                return std::nullopt;
            }
            domainAttribute.reset();
        }
    }
    if (domainAttribute && !domainAttribute->empty()) {
        if (!domainMatches(host, *domainAttribute)) {
            return std::nullopt;
        }
        cookie.domain = "." + *domainAttribute;
    } else {
        cookie.domain = host;
    }
    cookie.path = pathAttribute ? *pathAttribute : defaultPath(url);
    return cookie;
}

bool sameIdentity(const HttpCookie &a, const HttpCookie &b) {
    // The leading dot takes part, so "example.com" and ".example.com" are two cookies even with
    // the same name and path.
    return a.name == b.name && lowerAscii(a.domain) == lowerAscii(b.domain) && a.path == b.path;
}

} // namespace

const std::shared_ptr<HttpCookieStorage> &HttpCookieStorage::shared() {
    static const std::shared_ptr<HttpCookieStorage> storage = std::make_shared<HttpCookieStorage>();
    return storage;
}

Clock::time_point HttpCookieStorage::now() const {
    // Reads |now_|, which setClockForTesting() changes under the mutex, so callers hold the lock.
    return now_ ? now_() : Clock::now();
}

void HttpCookieStorage::setClockForTesting(std::function<Clock::time_point()> now) {
    std::lock_guard lock(mutex_);
    now_ = std::move(now);
}

// The caller holds the mutex. An expired cookie is never added; it only removes the entry with the
// same identity, if there is one.
void HttpCookieStorage::storeLocked(const HttpCookie &cookie) {
    auto same =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry &e) { return sameIdentity(e.cookie, cookie); });
    bool expired = cookie.expiresDate && *cookie.expiresDate <= now();
    if (same != entries_.end()) {
        if (expired) {
            entries_.erase(same);
        } else {
            // A replaced cookie keeps its place in the order of creation (section 5.3, step 11.3).
            same->cookie = cookie;
        }
        return;
    }
    if (!expired) {
        entries_.push_back({cookie, nextOrder_++});
    }
}

void HttpCookieStorage::setCookie(const HttpCookie &cookie) {
    std::lock_guard lock(mutex_);
    storeLocked(cookie);
}

void HttpCookieStorage::setCookies(const std::vector<HttpCookie> &cookies, const Url &url) {
    std::string host = hostOf(url);
    std::lock_guard lock(mutex_);
    // A copy of each, because the domain and path may be filled in before storing.
    for (HttpCookie cookie : cookies) {
        if (cookie.domain.empty()) {
            // Without a leading dot, so the cookie goes to this host only.
            cookie.domain = host;
        }
        std::string domain = lowerAscii(cookie.isHostOnly() ? cookie.domain : cookie.domain.substr(1));
        // A cookie for a domain that does not cover the URL's host is skipped; the others are
        // still stored.
        if (!domainMatches(host, domain)) {
            continue;
        }
        if (cookie.path.empty() || cookie.path.front() != '/') {
            cookie.path = defaultPath(url);
        }
        storeLocked(cookie);
    }
}

std::vector<HttpCookie> HttpCookieStorage::cookies(const Url &url) const {
    std::string host = hostOf(url);
    std::string path = requestPath(url);
    bool secure = url.scheme() && lowerAscii(*url.scheme()) == "https";
    std::lock_guard lock(mutex_);
    Clock::time_point current = now();
    // Pointers into |entries_|, valid because the lock is held until the copies are made.
    std::vector<const Entry *> matching;
    for (const Entry &entry : entries_) {
        const HttpCookie &c = entry.cookie;
        // Expired entries are passed over but stay in the list; this method removes nothing.
        if (c.expiresDate && *c.expiresDate <= current) {
            continue;
        }
        bool hostMatches = c.isHostOnly() ? lowerAscii(c.domain) == host
                                          : domainMatches(host, lowerAscii(std::string_view(c.domain).substr(1)));
        if (!hostMatches || !pathMatches(path, c.path) || (c.isSecure && !secure)) {
            continue;
        }
        matching.push_back(&entry);
    }
    // Longest path first, then the oldest: a cookie of "/docs" comes before one of "/", whichever
    // was stored first.
    std::stable_sort(matching.begin(), matching.end(), [](const Entry *a, const Entry *b) {
        if (a->cookie.path.size() != b->cookie.path.size()) {
            return a->cookie.path.size() > b->cookie.path.size();
        }
        return a->order < b->order;
    });
    std::vector<HttpCookie> out;
    out.reserve(matching.size());
    for (const Entry *entry : matching) {
        out.push_back(entry->cookie);
    }
    return out;
}

// In order of creation, entries that have expired since they were stored included.
std::vector<HttpCookie> HttpCookieStorage::allCookies() const {
    std::lock_guard lock(mutex_);
    std::vector<HttpCookie> out;
    for (const Entry &entry : entries_) {
        out.push_back(entry.cookie);
    }
    return out;
}

void HttpCookieStorage::deleteCookie(const HttpCookie &cookie) {
    std::lock_guard lock(mutex_);
    // Only name, domain and path decide; the value and the expiry of |cookie| do not matter.
    std::erase_if(entries_, [&](const Entry &e) { return sameIdentity(e.cookie, cookie); });
}

void HttpCookieStorage::removeAllCookies() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

std::vector<HttpCookie> HttpCookieStorage::cookiesFromHeaderFields(
    const std::vector<std::pair<std::string, std::string>> &headerFields, const Url &url) {
    std::vector<HttpCookie> out;
    // Max-Age counts from the real clock: this method is static and does not see one set by
    // setClockForTesting().
    Clock::time_point current = Clock::now();
    for (const auto &[name, value] : headerFields) {
        if (!equalsAsciiIgnoringCase(name, "set-cookie")) {
            continue;
        }
        // Each field is parsed by itself, as the comma in an Expires date rules out joining them.
        // Repeated cookies stay in the order received, so storing them in turn lets the last one
        // win.
        if (auto cookie = parseSetCookie(value, url, current)) {
            out.push_back(std::move(*cookie));
        }
    }
    return out;
}

// Gives "a=1; b=2" in the order passed in, which cookies() has already sorted; an empty list gives
// the empty text.
std::string HttpCookieStorage::cookieHeaderValue(const std::vector<HttpCookie> &cookies) {
    std::string out;
    for (const HttpCookie &cookie : cookies) {
        if (!out.empty()) {
            out += "; ";
        }
        out += cookie.name;
        out += '=';
        out += cookie.value;
    }
    return out;
}

} // namespace platform::net
