#pragma once

#include "services/TransportType.h"
#include "services/models/CSRFTokenEntity.h"
#include "services/models/ExtendedMivoEndpointModel.h"
#include "services/models/UserPoolInfoEntity.h"

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace services {

// What the portal page hands over with "startStreamingRequest". Keys are the member names, exactly.
struct StartStreamingRequestEntity : common::Clonable<StartStreamingRequestEntity> {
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

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("GatewayEndpoint", GatewayEndpoint);
        out.encode("IsImageBuilder", IsImageBuilder);
        out.encode("IsAppBlockBuilder", IsAppBlockBuilder);
        out.encode("IsOnDemand", IsOnDemand);
        out.encode("IsDomainJoined", IsDomainJoined);
        out.encode("ApplicationId", ApplicationId);
        out.encode("ApplicationClickTimeInUtc", ApplicationClickTimeInUtc);
        out.encode("SessionContext", SessionContext);
        out.encode("ApiEndpoint", ApiEndpoint);
        out.encode("UserName", UserName);
        out.encode("MivoVersion", MivoVersion);
        out.encode("ReconnectEndpoint", ReconnectEndpoint);
        out.encode("IsApplicationSettingsPersistenceEnabled", IsApplicationSettingsPersistenceEnabled);
        out.encode("IsLifecycleHookEnabled", IsLifecycleHookEnabled);
        out.encode("SessionRemainingTimeInSeconds", SessionRemainingTimeInSeconds);
        out.encode("AuthHealthCheckTimerIntervalInMillis", AuthHealthCheckTimerIntervalInMillis);
        out.encode("SessionId", SessionId);
        out.encode("Region", Region);
        out.encode("UserPoolInfo", UserPoolInfo);
        out.encode("KalvorAgentVersion", KalvorAgentVersion);
        out.encode("CSRFToken", CSRFToken);
        out.encode("PlatformType", PlatformType);
        out.encode("TransportType", TransportType);
        out.encode("QuicEndpoint", QuicEndpoint);
        out.encode("ExtendedMivoEndpoints", ExtendedMivoEndpoints);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("GatewayEndpoint", GatewayEndpoint);
        in.decode("IsImageBuilder", IsImageBuilder);
        in.decode("IsAppBlockBuilder", IsAppBlockBuilder);
        in.decode("IsOnDemand", IsOnDemand);
        in.decode("IsDomainJoined", IsDomainJoined);
        in.decode("ApplicationId", ApplicationId);
        in.decode("ApplicationClickTimeInUtc", ApplicationClickTimeInUtc);
        in.decode("SessionContext", SessionContext);
        in.decode("ApiEndpoint", ApiEndpoint);
        in.decode("UserName", UserName);
        in.decode("MivoVersion", MivoVersion);
        in.decode("ReconnectEndpoint", ReconnectEndpoint);
        in.decode("IsApplicationSettingsPersistenceEnabled", IsApplicationSettingsPersistenceEnabled);
        in.decode("IsLifecycleHookEnabled", IsLifecycleHookEnabled);
        in.decode("SessionRemainingTimeInSeconds", SessionRemainingTimeInSeconds);
        in.decode("AuthHealthCheckTimerIntervalInMillis", AuthHealthCheckTimerIntervalInMillis);
        in.decode("SessionId", SessionId);
        in.decode("Region", Region);
        in.decode("UserPoolInfo", UserPoolInfo);
        in.decode("KalvorAgentVersion", KalvorAgentVersion);
        in.decode("CSRFToken", CSRFToken);
        in.decode("PlatformType", PlatformType);
        in.decode("TransportType", TransportType);
        in.decode("QuicEndpoint", QuicEndpoint);
        in.decode("ExtendedMivoEndpoints", ExtendedMivoEndpoints);
    }

    // The JSON of a copy with its secrets masked (see maskSecrets); "<StartStreamingRequest.description.failed!>" when
    // the copy or its encoding fails. Never changes the record.
    [[nodiscard]] std::string description() const;
    // Replaces the secrets in place; the text form applies it to a copy.
    void maskSecrets();

    friend bool operator==(const StartStreamingRequestEntity &, const StartStreamingRequestEntity &) = default;
};

} // namespace services
