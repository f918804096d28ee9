// libFuzzer target: a response's "Set-Cookie" fields into the cookie store, and the "Cookie" header the store then
// sends. The first line is the response's URL, every further line one field's value. Beyond the sanitizers'
// findings (an expiry out of the clock's range among them), the run stops when a cookie set by the response
// could not have been: no name, a domain the URL's host does not match, a path not beginning with "/", or when the
// header sent back would end its line.
#include "platform/foundation/Url.h"
#include "platform/net/HttpCookieStorage.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The host matches the cookie's domain (RFC 6265 section 5.1.3), for a domain cookie its parents too.
bool domainAllowed(const platform::net::HttpCookie &cookie, const std::string &host) {
    const std::string domain = lowered(cookie.isHostOnly() ? cookie.domain : cookie.domain.substr(1));
    if (domain == host) {
        return true;
    }
    return !cookie.isHostOnly() && host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using platform::net::HttpCookieStorage;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::size_t lineEnd = text.find('\n');
    const auto url = platform::foundation::Url::parse(text.substr(0, lineEnd));
    if (!url || !url->host()) {
        return 0;
    }
    std::vector<std::pair<std::string, std::string>> fields;
    for (std::size_t at = lineEnd; at != std::string_view::npos && at < text.size();) {
        const std::size_t next = text.find('\n', at + 1);
        fields.emplace_back("Set-Cookie", std::string(text.substr(at + 1, next - at - 1)));
        at = next;
    }
    const auto cookies = HttpCookieStorage::cookiesFromHeaderFields(fields, *url);
    const std::string host = lowered(*url->host());
    for (const auto &cookie : cookies) {
        if (cookie.name.empty() || !domainAllowed(cookie, host) || !cookie.path.starts_with('/')) {
            __builtin_trap();
        }
    }
    HttpCookieStorage store;
    store.setCookies(cookies, *url);
    const std::string header = HttpCookieStorage::cookieHeaderValue(store.cookies(*url));
    if (header.find_first_of("\r\n") != std::string::npos) {
        __builtin_trap();
    }
    return 0;
}
