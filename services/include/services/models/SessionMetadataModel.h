#pragma once

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// Metadata of a user session. The key "kalvorAgentVerion" is spelled as the portal sends it.
struct SessionMetadataModel : common::Clonable<SessionMetadataModel> {
    std::optional<std::string> kalvorAgentVerion;
    std::optional<std::string> hostraInstanceType;
    std::optional<bool> is2XResolutionSupported;
    std::optional<bool> domainJoin;
    std::optional<std::string> mivoVersion;

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("kalvorAgentVerion", kalvorAgentVerion);
        out.encode("hostraInstanceType", hostraInstanceType);
        out.encode("is2XResolutionSupported", is2XResolutionSupported);
        out.encode("domainJoin", domainJoin);
        out.encode("mivoVersion", mivoVersion);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("kalvorAgentVerion", kalvorAgentVerion);
        in.decode("hostraInstanceType", hostraInstanceType);
        in.decode("is2XResolutionSupported", is2XResolutionSupported);
        in.decode("domainJoin", domainJoin);
        in.decode("mivoVersion", mivoVersion);
    }

    // The JSON of a copy; "<SessionMetadataModel.description.failed!>" when the copy or its encoding fails.
    [[nodiscard]] std::string description() const;

    friend bool operator==(const SessionMetadataModel &, const SessionMetadataModel &) = default;
};

} // namespace services
