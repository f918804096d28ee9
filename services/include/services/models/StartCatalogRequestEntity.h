#pragma once

#include "services/models/CSRFTokenEntity.h"
#include "services/models/RecordDescription.h"
#include "services/models/UserPoolInfoEntity.h"

#include "platform/foundation/Coding.h"

#include <cstdint>
#include <optional>
#include <string>

namespace services {

// What the portal page hands over with "startNativeCatalog".
struct StartCatalogRequestEntity : DescribedRecord<StartCatalogRequestEntity> {
    std::optional<std::string> FleetName;
    std::optional<std::string> ApiEndpoint;
    std::optional<CSRFTokenEntity> CSRFToken;
    std::optional<UserPoolInfoEntity> UserPoolInfo;
    std::optional<std::string> UserName;
    std::optional<std::int64_t> AuthHealthCheckTimerIntervalInMillis;
    std::optional<std::string> Region;
    std::optional<std::string> AppId;
    std::optional<std::string> SessionContext;

    template <class Fields> void fields(Fields &f) {
        f("FleetName", FleetName);
        f("ApiEndpoint", ApiEndpoint);
        f("CSRFToken", CSRFToken);
        f("UserPoolInfo", UserPoolInfo);
        f("UserName", UserName);
        f("AuthHealthCheckTimerIntervalInMillis", AuthHealthCheckTimerIntervalInMillis);
        f("Region", Region);
        f("AppId", AppId);
        f("SessionContext", SessionContext);
    }

    static constexpr std::string_view descriptionFailureText = "<StartCatalogRequest.description.failed!>";

    // Replaces the secrets in place; the text form applies it to a copy.
    void maskSecrets();

    friend bool operator==(const StartCatalogRequestEntity &, const StartCatalogRequestEntity &) = default;
};

} // namespace services
