#pragma once

#include "services/models/RecordDescription.h"

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// User-pool sign-in data handed over by the portal page.
struct UserPoolInfoEntity : DescribedRecord<UserPoolInfoEntity> {
    std::optional<std::string> Username;
    std::optional<std::string> UserPoolId;
    std::optional<std::string> ClientId;
    std::optional<std::string> RefreshToken;

    UserPoolInfoEntity() = default;
    UserPoolInfoEntity(std::string Username, std::string UserPoolId, std::string ClientId, std::string RefreshToken)
        : Username(std::move(Username)), UserPoolId(std::move(UserPoolId)), ClientId(std::move(ClientId)),
          RefreshToken(std::move(RefreshToken)) {}

    template <class Fields> void fields(Fields &f) {
        f("Username", Username);
        f("UserPoolId", UserPoolId);
        f("ClientId", ClientId);
        f("RefreshToken", RefreshToken);
    }

    static constexpr std::string_view descriptionFailureText = "<UserPoolInfo.description.failed!>";

    // Replaces the secrets in place; the text form applies it to a copy.
    void maskSecrets();

    friend bool operator==(const UserPoolInfoEntity &, const UserPoolInfoEntity &) = default;
};

} // namespace services
