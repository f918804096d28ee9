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

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("certificateInfo", certificateInfo);
        out.encode("retryTimeSeconds", retryTimeSeconds);
        out.encode("status", status);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("certificateInfo", certificateInfo);
        in.decode("retryTimeSeconds", retryTimeSeconds);
        in.decode("status", status);
    }

    friend bool operator==(const GetUserLogonCertificateResult &, const GetUserLogonCertificateResult &) = default;
};

} // namespace services
