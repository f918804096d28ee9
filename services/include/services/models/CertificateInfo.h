#pragma once

#include "services/models/EncryptedObject.h"

#include "platform/foundation/Coding.h"

#include <cstdint>
#include <optional>
#include <string>

namespace services {

// An issued user logon certificate with its encrypted private key. No text form.
struct CertificateInfo {
    std::optional<EncryptedObject> certificate;
    std::optional<EncryptedObject> privateKey;
    std::optional<std::string> certificateZerna;
    std::optional<std::int64_t> certificateExpiryEpochMilli;

    explicit CertificateInfo(
        std::optional<EncryptedObject> certificate = std::nullopt,
        std::optional<EncryptedObject> privateKey = std::nullopt,
        std::optional<std::string> certificateZerna = std::nullopt,
        std::optional<std::int64_t> certificateExpiryEpochMilli = std::nullopt)
        : certificate(std::move(certificate)), privateKey(std::move(privateKey)),
          certificateZerna(std::move(certificateZerna)),
          certificateExpiryEpochMilli(std::move(certificateExpiryEpochMilli)) {}

    template <class Fields> void fields(Fields &f) {
        f("certificate", certificate);
        f("privateKey", privateKey);
        f("certificateZerna", certificateZerna);
        f("certificateExpiryEpochMilli", certificateExpiryEpochMilli);
    }

    friend bool operator==(const CertificateInfo &, const CertificateInfo &) = default;
};

} // namespace services
