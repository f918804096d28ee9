#pragma once

#include "services/models/CertificateInfo.h"

#include "platform/foundation/Coding.h"

#include <cstdint>
#include <optional>
#include <string>

namespace services {

// The portal's answer to a logon-certificate request; status is one of the CertificateStatus texts, kept as it came.
struct GetUserLogonCertificateResult {
    std::optional<CertificateInfo> certificateInfo;
    std::optional<std::int64_t> retryTimeSeconds;
    std::optional<std::string> status;

    explicit GetUserLogonCertificateResult(
        std::optional<CertificateInfo> certificateInfo = std::nullopt,
        std::optional<std::int64_t> retryTimeSeconds = std::nullopt,
        std::optional<std::string> status = std::nullopt)
        : certificateInfo(std::move(certificateInfo)), retryTimeSeconds(std::move(retryTimeSeconds)),
          status(std::move(status)) {}

    template <class Fields> void fields(Fields &f) {
        f("certificateInfo", certificateInfo);
        f("retryTimeSeconds", retryTimeSeconds);
        f("status", status);
    }

    friend bool operator==(const GetUserLogonCertificateResult &, const GetUserLogonCertificateResult &) = default;
};

} // namespace services
