#pragma once

#include "services/models/RecordDescription.h"

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// Connection data of a user session.
struct ConnectionInformationModel : DescribedRecord<ConnectionInformationModel> {
    std::optional<std::string> webSocketUrl;
    std::optional<std::string> mivoConnectionAuthToken;
    std::optional<std::string> sessionId;

    template <class Fields> void fields(Fields &f) {
        f("webSocketUrl", webSocketUrl);
        f("mivoConnectionAuthToken", mivoConnectionAuthToken);
        f("sessionId", sessionId);
    }

    // Replaces the secrets in place; the text form applies it to a copy.
    void maskSecrets();

    friend bool operator==(const ConnectionInformationModel &, const ConnectionInformationModel &) = default;
};

} // namespace services
