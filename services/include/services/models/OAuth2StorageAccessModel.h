#pragma once

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <cstdint>
#include <optional>
#include <string>

namespace services {

// One storage-access grant of a session.
struct OAuth2StorageAccessModel : common::Clonable<OAuth2StorageAccessModel> {
    std::optional<std::string> AccessToken;
    std::optional<std::int64_t> ExpirationTimestampInMillis;
    std::optional<std::string> StorageAccessType;

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("AccessToken", AccessToken);
        out.encode("ExpirationTimestampInMillis", ExpirationTimestampInMillis);
        out.encode("StorageAccessType", StorageAccessType);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("AccessToken", AccessToken);
        in.decode("ExpirationTimestampInMillis", ExpirationTimestampInMillis);
        in.decode("StorageAccessType", StorageAccessType);
    }

    // The JSON of a copy with its secrets masked (see maskSecrets); "<OAuth2StorageAccess.description.failed!>" when
    // the copy or its encoding fails. Never changes the record.
    [[nodiscard]] std::string description() const;
    // Replaces the secrets in place; the text form applies it to a copy.
    void maskSecrets();

    friend bool operator==(const OAuth2StorageAccessModel &, const OAuth2StorageAccessModel &) = default;
};

} // namespace services
