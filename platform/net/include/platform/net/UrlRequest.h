#pragma once

#include "platform/foundation/Url.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::net {

// The proxy of one request. environment: the environment's ("https_proxy", "http_proxy", "all_proxy", "no_proxy"),
// as requests go without one; none: straight to the server; custom: an HTTP proxy at |host| and |port| (a tunnel for
// https), with Basic credentials when a user name is given. The password is a secret: never logged.
struct UrlProxy {
    enum class Kind { environment, none, custom };
    Kind kind = Kind::environment;
    std::string host;
    std::uint16_t port = 0;
    std::optional<std::string> username;
    std::optional<std::string> password;
};

// One HTTP request of a URL session.
struct UrlRequest {
    using HeaderFields = std::vector<std::pair<std::string, std::string>>;

    explicit UrlRequest(platform::foundation::Url url) : url(std::move(url)) {}

    platform::foundation::Url url;
    std::string httpMethod = "GET";
    // In the order added; names are compared without regard to case.
    HeaderFields headerFields;
    std::optional<std::vector<std::uint8_t>> httpBody;
    // None: the session's time-out.
    std::optional<std::chrono::milliseconds> timeoutInterval;
    // Attach the stored cookies that match the URL and store the cookies the answer sets.
    bool httpShouldHandleCookies = true;
    UrlProxy proxy;

    // Appends |value| to the field |name| (", " between values), or adds the field.
    void addValue(std::string_view value, std::string_view name);
    // Replaces the field |name|, or adds it.
    void setValue(std::string_view value, std::string_view name);
    [[nodiscard]] std::optional<std::string> value(std::string_view name) const;
};

} // namespace platform::net
