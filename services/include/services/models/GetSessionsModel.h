#pragma once

#include "services/models/UserSessionModel.h"

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <optional>
#include <string>
#include <vector>

namespace services {

// The answer of the portal's sessions query.
struct GetSessionsModel : common::Clonable<GetSessionsModel> {
    std::optional<std::vector<UserSessionModel>> sessions;

    void encode(platform::foundation::KeyedEncoder &out) const { out.encode("sessions", sessions); }
    void decode(const platform::foundation::KeyedDecoder &in) { in.decode("sessions", sessions); }

    // The JSON of a copy with its secrets masked (see maskSecrets); "<GetSessionsModel.description.failed!>" when the
    // copy or its encoding fails. Never changes the record.
    [[nodiscard]] std::string description() const;
    // Replaces the secrets in place; the text form applies it to a copy.
    void maskSecrets();

    friend bool operator==(const GetSessionsModel &, const GetSessionsModel &) = default;
};

} // namespace services
