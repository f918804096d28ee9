#pragma once

#include "services/models/RecordDescription.h"

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// The answer of the portal's stack query.
struct StackModel : DescribedRecord<StackModel> {
    std::optional<std::string> zerna;
    std::optional<std::string> redirectUrl;

    template <class Fields> void fields(Fields &f) {
        f("zerna", zerna);
        f("redirectUrl", redirectUrl);
    }

    friend bool operator==(const StackModel &, const StackModel &) = default;
};

} // namespace services
