#pragma once

#include "services/models/RecordDescription.h"

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// Directory details of a streaming instance for certificate-based logon; status carries a
// CertificateAuthorityStatus text unconverted.
struct InstanceDirectoryDetailsModel : DescribedRecord<InstanceDirectoryDetailsModel> {
    std::optional<std::string> directoryZerna;
    std::optional<std::string> status;
    std::optional<std::string> certificateAuthorityZerna;

    template <class Fields> void fields(Fields &f) {
        f("directoryZerna", directoryZerna);
        f("status", status);
        f("certificateAuthorityZerna", certificateAuthorityZerna);
    }

    friend bool operator==(const InstanceDirectoryDetailsModel &, const InstanceDirectoryDetailsModel &) = default;
};

} // namespace services
