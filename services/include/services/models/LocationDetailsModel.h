#pragma once

#include "services/models/RecordDescription.h"

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// Where a stored object (an application icon) lives.
struct LocationDetailsModel : DescribedRecord<LocationDetailsModel> {
    std::optional<std::string> location;
    std::optional<std::string> locationType;

    template <class Fields> void fields(Fields &f) {
        f("location", location);
        f("locationType", locationType);
    }

    friend bool operator==(const LocationDetailsModel &, const LocationDetailsModel &) = default;
};

} // namespace services
