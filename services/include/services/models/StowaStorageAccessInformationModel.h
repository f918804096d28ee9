#pragma once

#include "services/models/RecordDescription.h"

#include "platform/foundation/Coding.h"

#include <cstdint>
#include <optional>
#include <string>

namespace services {

// Object-storage access of a session.
struct StowaStorageAccessInformationModel : DescribedRecord<StowaStorageAccessInformationModel> {
    std::optional<std::string> Bucket;
    std::optional<std::string> Prefix;
    std::optional<std::int64_t> Expiration;

    template <class Fields> void fields(Fields &f) {
        f("Bucket", Bucket);
        f("Prefix", Prefix);
        f("Expiration", Expiration);
    }

    static constexpr std::string_view descriptionFailureText = "<StowaStorageAccessInformation.description.failed!>";

    friend bool
    operator==(const StowaStorageAccessInformationModel &, const StowaStorageAccessInformationModel &) = default;
};

} // namespace services
