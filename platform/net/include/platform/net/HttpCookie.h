#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace platform::net {

// One cookie of the cookie store. A domain with a leading "." is a domain cookie (its host and the hosts below
// it); without one the cookie is host-only. No expiry date: a session cookie.
struct HttpCookie {
    std::string name;
    std::string value;
    std::string domain;
    std::string path = "/";
    bool isSecure = false;
    bool isHTTPOnly = false;
    std::optional<std::chrono::system_clock::time_point> expiresDate;

    [[nodiscard]] bool isHostOnly() const { return domain.empty() || domain.front() != '.'; }

    friend bool operator==(const HttpCookie &, const HttpCookie &) = default;
};

} // namespace platform::net
