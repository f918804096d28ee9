#pragma once

#include "services/models/RecordDescription.h"

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// The portal's answer to ending a session: where to send the user afterwards.
struct EndSessionModel : DescribedRecord<EndSessionModel> {
    std::optional<std::string> redirectURL;

    template <class Fields> void fields(Fields &f) { f("redirectURL", redirectURL); }

    friend bool operator==(const EndSessionModel &, const EndSessionModel &) = default;
};

} // namespace services
