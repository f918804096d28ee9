#pragma once

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// Connection data of a user session.
struct ConnectionInformationModel : common::Clonable<ConnectionInformationModel> {
    std::optional<std::string> webSocketUrl;
    std::optional<std::string> mivoConnectionAuthToken;
    std::optional<std::string> sessionId;

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("webSocketUrl", webSocketUrl);
        out.encode("mivoConnectionAuthToken", mivoConnectionAuthToken);
        out.encode("sessionId", sessionId);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("webSocketUrl", webSocketUrl);
        in.decode("mivoConnectionAuthToken", mivoConnectionAuthToken);
        in.decode("sessionId", sessionId);
    }

    // The JSON of a copy with its secrets masked (see maskSecrets); "<ConnectionInformationModel.description.failed!>"
    // when the copy or its encoding fails. Never changes the record.
    [[nodiscard]] std::string description() const;
    // Replaces the secrets in place; the text form applies it to a copy.
    void maskSecrets();

    friend bool operator==(const ConnectionInformationModel &, const ConnectionInformationModel &) = default;
};

} // namespace services
