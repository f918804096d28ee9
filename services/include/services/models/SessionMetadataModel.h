#pragma once

#include "services/models/RecordDescription.h"

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// Metadata of a user session. The key "kalvorAgentVerion" is spelled as the portal sends it.
struct SessionMetadataModel : DescribedRecord<SessionMetadataModel> {
    std::optional<std::string> kalvorAgentVerion;
    std::optional<std::string> hostraInstanceType;
    std::optional<bool> is2XResolutionSupported;
    std::optional<bool> domainJoin;
    std::optional<std::string> mivoVersion;

    template <class Fields> void fields(Fields &f) {
        f("kalvorAgentVerion", kalvorAgentVerion);
        f("hostraInstanceType", hostraInstanceType);
        f("is2XResolutionSupported", is2XResolutionSupported);
        f("domainJoin", domainJoin);
        f("mivoVersion", mivoVersion);
    }

    friend bool operator==(const SessionMetadataModel &, const SessionMetadataModel &) = default;
};

} // namespace services
