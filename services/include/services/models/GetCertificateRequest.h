#pragma once

#include "services/models/OutboundEncryptionContext.h"

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// The body of the portal's certificate call. No text form.
struct GetCertificateRequest {
    std::optional<OutboundEncryptionContext> encryptionContext;
    std::optional<std::string> resourceZerna;

    explicit GetCertificateRequest(
        std::optional<OutboundEncryptionContext> encryptionContext = std::nullopt,
        std::optional<std::string> resourceZerna = std::nullopt)
        : encryptionContext(std::move(encryptionContext)), resourceZerna(std::move(resourceZerna)) {}

    template <class Fields> void fields(Fields &f) {
        f("encryptionContext", encryptionContext);
        f("resourceZerna", resourceZerna);
    }

    friend bool operator==(const GetCertificateRequest &, const GetCertificateRequest &) = default;
};

} // namespace services
