#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace services {

// One portal cookie as the portal page handed it over.
struct HttpCookie {
    std::string name;
    std::string value;
    std::string domain;
    std::string path = "/";
    bool isSecure = false;
    bool isHTTPOnly = false;
    std::optional<std::chrono::system_clock::time_point> expiresDate;

    friend bool operator==(const HttpCookie &, const HttpCookie &) = default;
};

// Cookies keyed by name.
using CookiesDict = std::map<std::string, HttpCookie>;

} // namespace services
