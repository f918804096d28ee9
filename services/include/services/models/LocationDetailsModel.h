#pragma once

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// Where a stored object (an application icon) lives.
struct LocationDetailsModel : common::Clonable<LocationDetailsModel> {
    std::optional<std::string> location;
    std::optional<std::string> locationType;

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("location", location);
        out.encode("locationType", locationType);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("location", location);
        in.decode("locationType", locationType);
    }

    // The JSON of a copy; "<LocationDetailsModel.description.failed!>" when the copy or its encoding fails.
    [[nodiscard]] std::string description() const;

    friend bool operator==(const LocationDetailsModel &, const LocationDetailsModel &) = default;
};

} // namespace services
