#pragma once

#include "services/models/RecordDescription.h"

#include "platform/foundation/Coding.h"

#include <cstdint>
#include <optional>
#include <string>

namespace services {

// One storage-access grant of a session.
struct OAuth2StorageAccessModel : DescribedRecord<OAuth2StorageAccessModel> {
    std::optional<std::string> AccessToken;
    std::optional<std::int64_t> ExpirationTimestampInMillis;
    std::optional<std::string> StorageAccessType;

    template <class Fields> void fields(Fields &f) {
        f("AccessToken", AccessToken);
        f("ExpirationTimestampInMillis", ExpirationTimestampInMillis);
        f("StorageAccessType", StorageAccessType);
    }

    static constexpr std::string_view descriptionFailureText = "<OAuth2StorageAccess.description.failed!>";

    // Replaces the secrets in place; the text form applies it to a copy.
    void maskSecrets();

    friend bool operator==(const OAuth2StorageAccessModel &, const OAuth2StorageAccessModel &) = default;
};

} // namespace services
