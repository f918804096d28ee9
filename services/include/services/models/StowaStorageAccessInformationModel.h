#pragma once

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <cstdint>
#include <optional>
#include <string>

namespace services {

// Object-storage access of a session.
struct StowaStorageAccessInformationModel : common::Clonable<StowaStorageAccessInformationModel> {
    std::optional<std::string> Bucket;
    std::optional<std::string> Prefix;
    std::optional<std::int64_t> Expiration;

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("Bucket", Bucket);
        out.encode("Prefix", Prefix);
        out.encode("Expiration", Expiration);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("Bucket", Bucket);
        in.decode("Prefix", Prefix);
        in.decode("Expiration", Expiration);
    }

    // The JSON of a copy; "<StowaStorageAccessInformation.description.failed!>" when the copy or its encoding fails.
    [[nodiscard]] std::string description() const;

    friend bool
    operator==(const StowaStorageAccessInformationModel &, const StowaStorageAccessInformationModel &) = default;
};

} // namespace services
