#pragma once

#include "clientruntime/URIQueryItem.h"
#include "clientruntime/URIScheme.h"

#include "platform/foundation/Url.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace clientruntime {

class URIBuilder;

// The destination of a request, every part percent-encoded; made by URIBuilder. An immutable value, equal and
// hashed over all its parts; shared between threads freely.
class URI {
public:
    [[nodiscard]] URIScheme scheme() const { return scheme_; }
    [[nodiscard]] const std::string &path() const { return path_; }
    // Empty when none was given.
    [[nodiscard]] const std::string &host() const { return host_; }
    [[nodiscard]] std::optional<std::uint16_t> port() const { return port_; }
    [[nodiscard]] const std::vector<URIQueryItem> &queryItems() const { return queryItems_; }
    [[nodiscard]] const std::optional<std::string> &username() const { return username_; }
    [[nodiscard]] const std::optional<std::string> &password() const { return password_; }
    [[nodiscard]] const std::optional<std::string> &fragment() const { return fragment_; }

    // The scheme's port (80 or 443), whatever port() is.
    [[nodiscard]] std::uint16_t defaultPort() const { return clientruntime::port(scheme_); }
    // "a=1&b&c=" as the items stand; none without items.
    [[nodiscard]] std::optional<std::string> queryString() const { return clientruntime::queryString(queryItems_); }
    // The URL of toBuilder()'s components; none when both host and path are empty, or when the parts make no URL
    // (a host with a path that does not begin with "/").
    [[nodiscard]] std::optional<platform::foundation::Url> url() const;
    // A builder holding these parts: built at once it gives a URI equal to this one.
    [[nodiscard]] URIBuilder toBuilder() const;

    friend bool operator==(const URI &, const URI &) = default;

private:
    friend class URIBuilder;
    URI() = default;

    URIScheme scheme_ = URIScheme::https;
    std::string path_;
    std::string host_;
    std::optional<std::uint16_t> port_;
    std::vector<URIQueryItem> queryItems_;
    std::optional<std::string> username_;
    std::optional<std::string> password_;
    std::optional<std::string> fragment_;
};

} // namespace clientruntime

template <> struct std::hash<clientruntime::URI> {
    std::size_t operator()(const clientruntime::URI &uri) const noexcept;
};
