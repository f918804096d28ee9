#pragma once

#include "platform/net/HttpCookieStorage.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform::net {

// The identity a session shows to servers that ask for a client certificate: a PEM file with the certificate
// (and the key unless |keyFile| names it), or a PKCS#12 file; |password| unlocks the key or the PKCS#12 file.
struct ClientIdentity {
    enum class Format { pem, pkcs12 };
    Format format = Format::pem;
    std::filesystem::path certificateFile;
    std::optional<std::filesystem::path> keyFile;
    std::optional<std::string> password;
};

// The settings of a URL session. Server certificates are always verified, host name included: against the
// system's roots, or, when |caFile| is set, against the anchors of that PEM file alone. Redirects are followed
// only to https. Nothing is cached.
struct UrlSessionConfiguration {
    std::optional<std::filesystem::path> caFile;
    std::optional<ClientIdentity> clientIdentity;
    // Of a whole request, connection included, unless the request sets its own.
    std::chrono::milliseconds timeoutInterval{60000};
    int maximumRedirects = 10;
    // Further requests to the same host wait for one of these connections (HTTP/2 ones carry many requests each).
    int maximumConnectionsPerHost = 6;
    // A longer answer body fails the request with dataLengthExceedsMaximum.
    std::size_t maximumBodyBytes = 64u << 20;
    std::shared_ptr<HttpCookieStorage> cookieStorage = HttpCookieStorage::shared();
};

} // namespace platform::net
