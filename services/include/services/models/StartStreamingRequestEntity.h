#pragma once

#include "services/TransportType.h"
#include "services/models/CSRFTokenEntity.h"
#include "services/models/ExtendedMivoEndpointModel.h"
#include "services/models/RecordDescription.h"
#include "services/models/UserPoolInfoEntity.h"

#include "platform/foundation/Coding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace services {

// What the portal page hands over with "startStreamingRequest". Keys are the member names, exactly.
struct StartStreamingRequestEntity : DescribedRecord<StartStreamingRequestEntity> {
    std::optional<std::string> GatewayEndpoint;
    std::optional<bool> IsImageBuilder;
    std::optional<bool> IsAppBlockBuilder;
    std::optional<bool> IsOnDemand;
    std::optional<bool> IsDomainJoined;
    std::optional<std::string> ApplicationId;
    std::optional<double> ApplicationClickTimeInUtc;
    std::optional<std::string> SessionContext;
    std::optional<std::string> ApiEndpoint;
    std::optional<std::string> UserName;
    std::optional<std::string> MivoVersion;
    std::optional<std::string> ReconnectEndpoint;
    std::optional<bool> IsApplicationSettingsPersistenceEnabled;
    std::optional<bool> IsLifecycleHookEnabled;
    std::optional<std::int64_t> SessionRemainingTimeInSeconds;
    std::optional<std::int64_t> AuthHealthCheckTimerIntervalInMillis;
    std::optional<std::string> SessionId;
    std::optional<std::string> Region;
    std::optional<UserPoolInfoEntity> UserPoolInfo;
    std::optional<std::string> KalvorAgentVersion;
    std::optional<CSRFTokenEntity> CSRFToken;
    std::optional<std::string> PlatformType;
    std::optional<::services::TransportType> TransportType;
    std::optional<std::string> QuicEndpoint;
    std::optional<std::vector<ExtendedMivoEndpointModel>> ExtendedMivoEndpoints;

    template <class Fields> void fields(Fields &f) {
        f("GatewayEndpoint", GatewayEndpoint);
        f("IsImageBuilder", IsImageBuilder);
        f("IsAppBlockBuilder", IsAppBlockBuilder);
        f("IsOnDemand", IsOnDemand);
        f("IsDomainJoined", IsDomainJoined);
        f("ApplicationId", ApplicationId);
        f("ApplicationClickTimeInUtc", ApplicationClickTimeInUtc);
        f("SessionContext", SessionContext);
        f("ApiEndpoint", ApiEndpoint);
        f("UserName", UserName);
        f("MivoVersion", MivoVersion);
        f("ReconnectEndpoint", ReconnectEndpoint);
        f("IsApplicationSettingsPersistenceEnabled", IsApplicationSettingsPersistenceEnabled);
        f("IsLifecycleHookEnabled", IsLifecycleHookEnabled);
        f("SessionRemainingTimeInSeconds", SessionRemainingTimeInSeconds);
        f("AuthHealthCheckTimerIntervalInMillis", AuthHealthCheckTimerIntervalInMillis);
        f("SessionId", SessionId);
        f("Region", Region);
        f("UserPoolInfo", UserPoolInfo);
        f("KalvorAgentVersion", KalvorAgentVersion);
        f("CSRFToken", CSRFToken);
        f("PlatformType", PlatformType);
        f("TransportType", TransportType);
        f("QuicEndpoint", QuicEndpoint);
        f("ExtendedMivoEndpoints", ExtendedMivoEndpoints);
    }

    static constexpr std::string_view descriptionFailureText = "<StartStreamingRequest.description.failed!>";

    // Replaces the secrets in place; the text form applies it to a copy.
    void maskSecrets();

    friend bool operator==(const StartStreamingRequestEntity &, const StartStreamingRequestEntity &) = default;
};

} // namespace services
