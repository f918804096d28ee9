#pragma once

#include <optional>
#include <string_view>

namespace services {

// The issuing state of a logon certificate.
enum class CertificateStatus { ISSUED, PENDING };

[[nodiscard]] constexpr std::string_view rawValue(CertificateStatus status) {
    return status == CertificateStatus::ISSUED ? "ISSUED" : "PENDING";
}

// Exact, case-sensitive.
[[nodiscard]] constexpr std::optional<CertificateStatus> certificateStatusFromRawValue(std::string_view raw) {
    if (raw == "ISSUED") {
        return CertificateStatus::ISSUED;
    }
    if (raw == "PENDING") {
        return CertificateStatus::PENDING;
    }
    return std::nullopt;
}

} // namespace services
