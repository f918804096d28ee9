#pragma once

#include <optional>
#include <string_view>

namespace services {

enum class CertificateAuthorityStatus { ENABLED, ENABLED_NO_DIRECTORY_LOGIN_FALLBACK, DISABLED };

[[nodiscard]] constexpr std::string_view rawValue(CertificateAuthorityStatus status) {
    switch (status) {
        case CertificateAuthorityStatus::ENABLED:
            return "ENABLED";
        case CertificateAuthorityStatus::ENABLED_NO_DIRECTORY_LOGIN_FALLBACK:
            return "ENABLED_NO_DIRECTORY_LOGIN_FALLBACK";
        case CertificateAuthorityStatus::DISABLED:
            return "DISABLED";
    }
    return "DISABLED";
}

// Exact, case-sensitive.
[[nodiscard]] constexpr std::optional<CertificateAuthorityStatus>
certificateAuthorityStatusFromRawValue(std::string_view raw) {
    for (auto s :
         {CertificateAuthorityStatus::ENABLED,
          CertificateAuthorityStatus::ENABLED_NO_DIRECTORY_LOGIN_FALLBACK,
          CertificateAuthorityStatus::DISABLED}) {
        if (rawValue(s) == raw) {
            return s;
        }
    }
    return std::nullopt;
}

} // namespace services
