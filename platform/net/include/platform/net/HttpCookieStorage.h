#pragma once

#include "platform/foundation/Url.h"
#include "platform/net/HttpCookie.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform::net {

// A cookie store by the rules of RFC 6265: cookies are matched to a request by domain, path, the secure flag
// and their expiry. A cookie is identified by name, domain and path; storing one again replaces it. Any thread.
class HttpCookieStorage {
public:
    using Clock = std::chrono::system_clock;

    HttpCookieStorage() = default;
    HttpCookieStorage(const HttpCookieStorage &) = delete;
    HttpCookieStorage &operator=(const HttpCookieStorage &) = delete;

    // The process-wide store that URL sessions use unless configured otherwise.
    [[nodiscard]] static const std::shared_ptr<HttpCookieStorage> &shared();

    // Stores a cookie as it is (an expired one removes its stored match).
    void setCookie(const HttpCookie &cookie);
    // Stores cookies for |url|: each keeps its own domain; one without a domain becomes host-only for the
    // URL's host, and one without a path takes the URL's default path. Cookies whose domain |url| does not
    // domain-match are dropped.
    void setCookies(const std::vector<HttpCookie> &cookies, const platform::foundation::Url &url);

    // The cookies to send to |url|, longest path first, then the earlier stored first.
    [[nodiscard]] std::vector<HttpCookie> cookies(const platform::foundation::Url &url) const;
    [[nodiscard]] std::vector<HttpCookie> allCookies() const;
    void deleteCookie(const HttpCookie &cookie);
    void removeAllCookies();

    // The cookies that the "Set-Cookie" fields of a response from |url| set (RFC 6265, section 5.2 and the
    // checks of 5.3: a Domain attribute must domain-match the host and must not be a public suffix). Malformed
    // fields are skipped. Header names are matched without regard to case.
    [[nodiscard]] static std::vector<HttpCookie> cookiesFromHeaderFields(
        const std::vector<std::pair<std::string, std::string>> &headerFields, const platform::foundation::Url &url);

    // "name=value; name=value": the value of a "Cookie" request header.
    [[nodiscard]] static std::string cookieHeaderValue(const std::vector<HttpCookie> &cookies);

    // Tests only: the time that decides expiry.
    void setClockForTesting(std::function<Clock::time_point()> now);

private:
    struct Entry {
        HttpCookie cookie;
        std::uint64_t order = 0;
    };
    [[nodiscard]] Clock::time_point now() const;
    void storeLocked(const HttpCookie &cookie);

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t nextOrder_ = 0;
    std::function<Clock::time_point()> now_;
};

} // namespace platform::net
