#pragma once

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// Directory details of a streaming instance for certificate-based logon; status carries a
// CertificateAuthorityStatus text unconverted.
struct InstanceDirectoryDetailsModel : common::Clonable<InstanceDirectoryDetailsModel> {
    std::optional<std::string> directoryZerna;
    std::optional<std::string> status;
    std::optional<std::string> certificateAuthorityZerna;

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("directoryZerna", directoryZerna);
        out.encode("status", status);
        out.encode("certificateAuthorityZerna", certificateAuthorityZerna);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("directoryZerna", directoryZerna);
        in.decode("status", status);
        in.decode("certificateAuthorityZerna", certificateAuthorityZerna);
    }

    // The JSON of a copy; "<InstanceDirectoryDetailsModel.description.failed!>" when the copy or its encoding fails.
    [[nodiscard]] std::string description() const;

    friend bool operator==(const InstanceDirectoryDetailsModel &, const InstanceDirectoryDetailsModel &) = default;
};

} // namespace services
