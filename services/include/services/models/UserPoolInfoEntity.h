#pragma once

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// User-pool sign-in data handed over by the portal page.
struct UserPoolInfoEntity : common::Clonable<UserPoolInfoEntity> {
    std::optional<std::string> Username;
    std::optional<std::string> UserPoolId;
    std::optional<std::string> ClientId;
    std::optional<std::string> RefreshToken;

    UserPoolInfoEntity() = default;
    UserPoolInfoEntity(std::string Username, std::string UserPoolId, std::string ClientId, std::string RefreshToken)
        : Username(std::move(Username)), UserPoolId(std::move(UserPoolId)), ClientId(std::move(ClientId)),
          RefreshToken(std::move(RefreshToken)) {}

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("Username", Username);
        out.encode("UserPoolId", UserPoolId);
        out.encode("ClientId", ClientId);
        out.encode("RefreshToken", RefreshToken);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("Username", Username);
        in.decode("UserPoolId", UserPoolId);
        in.decode("ClientId", ClientId);
        in.decode("RefreshToken", RefreshToken);
    }

    // The JSON of a copy with its secrets masked (see maskSecrets); "<UserPoolInfo.description.failed!>" when the copy
    // or its encoding fails. Never changes the record.
    [[nodiscard]] std::string description() const;
    // Replaces the secrets in place; the text form applies it to a copy.
    void maskSecrets();

    friend bool operator==(const UserPoolInfoEntity &, const UserPoolInfoEntity &) = default;
};

} // namespace services
