#pragma once

#include "services/models/CSRFTokenEntity.h"
#include "services/models/UserPoolInfoEntity.h"

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <cstdint>
#include <optional>
#include <string>

namespace services {

// What the portal page hands over with "startNativeCatalog".
struct StartCatalogRequestEntity : common::Clonable<StartCatalogRequestEntity> {
    std::optional<std::string> FleetName;
    std::optional<std::string> ApiEndpoint;
    std::optional<CSRFTokenEntity> CSRFToken;
    std::optional<UserPoolInfoEntity> UserPoolInfo;
    std::optional<std::string> UserName;
    std::optional<std::int64_t> AuthHealthCheckTimerIntervalInMillis;
    std::optional<std::string> Region;
    std::optional<std::string> AppId;
    std::optional<std::string> SessionContext;

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("FleetName", FleetName);
        out.encode("ApiEndpoint", ApiEndpoint);
        out.encode("CSRFToken", CSRFToken);
        out.encode("UserPoolInfo", UserPoolInfo);
        out.encode("UserName", UserName);
        out.encode("AuthHealthCheckTimerIntervalInMillis", AuthHealthCheckTimerIntervalInMillis);
        out.encode("Region", Region);
        out.encode("AppId", AppId);
        out.encode("SessionContext", SessionContext);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("FleetName", FleetName);
        in.decode("ApiEndpoint", ApiEndpoint);
        in.decode("CSRFToken", CSRFToken);
        in.decode("UserPoolInfo", UserPoolInfo);
        in.decode("UserName", UserName);
        in.decode("AuthHealthCheckTimerIntervalInMillis", AuthHealthCheckTimerIntervalInMillis);
        in.decode("Region", Region);
        in.decode("AppId", AppId);
        in.decode("SessionContext", SessionContext);
    }

    // The JSON of a copy with its secrets masked (see maskSecrets); "<StartCatalogRequest.description.failed!>" when
    // the copy or its encoding fails. Never changes the record.
    [[nodiscard]] std::string description() const;
    // Replaces the secrets in place; the text form applies it to a copy.
    void maskSecrets();

    friend bool operator==(const StartCatalogRequestEntity &, const StartCatalogRequestEntity &) = default;
};

} // namespace services
