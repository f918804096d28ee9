#pragma once

#include "services/models/RecordDescription.h"
#include "services/models/UserSessionModel.h"

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>
#include <vector>

namespace services {

// The answer of the portal's sessions query.
struct GetSessionsModel : DescribedRecord<GetSessionsModel> {
    std::optional<std::vector<UserSessionModel>> sessions;

    template <class Fields> void fields(Fields &f) { f("sessions", sessions); }

    // Replaces the secrets in place; the text form applies it to a copy.
    void maskSecrets();

    friend bool operator==(const GetSessionsModel &, const GetSessionsModel &) = default;
};

} // namespace services
