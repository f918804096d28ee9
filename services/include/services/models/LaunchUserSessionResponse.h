#pragma once

#include "services/models/OAuth2StorageAccessModel.h"
#include "services/models/PreSessionData.h"
#include "services/models/StowaStorageAccessInformationModel.h"
#include "services/models/UserSessionModel.h"
#include "viewer/ViewerConnectionEndpoint.h"

#include <optional>
#include <string>
#include <vector>

namespace services {

// The result of launching a session: either "poll, the instance is being created" or everything the
// viewer connects with. No text form: it carries the session's tokens.
class LaunchUserSessionResponse {
public:
    // The full answer; applicationClickTimeInUtc is absent in every answer the session service builds.
    LaunchUserSessionResponse(
        bool initSessionPolling,
        std::string gatewayEndpoint,
        bool isImageBuilder,
        bool isAppBlockBuilder,
        bool isOnDemand,
        std::string applicationId,
        std::optional<double> applicationClickTimeInUtc,
        std::optional<StowaStorageAccessInformationModel> stowaStorageAccessInformation,
        std::vector<OAuth2StorageAccessModel> oAuth2StorageAccessInformation,
        std::string reconnectEndpoint,
        bool isLifecycleHookEnabled,
        UserSessionModel userSession,
        PreSessionData preSessionData,
        std::vector<viewer::ViewerConnectionEndpoint> extendedConnectionEndpoints)
        : initSessionPolling(initSessionPolling), gatewayEndpoint(std::move(gatewayEndpoint)),
          isImageBuilder(isImageBuilder), isAppBlockBuilder(isAppBlockBuilder), isOnDemand(isOnDemand),
          applicationId(std::move(applicationId)), applicationClickTimeInUtc(applicationClickTimeInUtc),
          stowaStorageAccessInformation(std::move(stowaStorageAccessInformation)),
          oAuth2StorageAccessInformation(std::move(oAuth2StorageAccessInformation)),
          reconnectEndpoint(std::move(reconnectEndpoint)), isLifecycleHookEnabled(isLifecycleHookEnabled),
          userSession(std::move(userSession)), preSessionData(std::move(preSessionData)),
          extendedConnectionEndpoints(std::move(extendedConnectionEndpoints)) {}

    // The polling answer: empty endpoints, false flags, no storage access, an empty PreSessionData.
    LaunchUserSessionResponse(
        bool initSessionPolling, bool isOnDemand, UserSessionModel userSession, std::string applicationId)
        : initSessionPolling(initSessionPolling), isOnDemand(isOnDemand), applicationId(std::move(applicationId)),
          userSession(std::move(userSession)) {}

    [[nodiscard]] bool getInitSessionPolling() const { return initSessionPolling; }
    [[nodiscard]] const std::string &getGatewayEndpoint() const { return gatewayEndpoint; }
    [[nodiscard]] bool getIsImageBuilder() const { return isImageBuilder; }
    [[nodiscard]] bool getIsAppBlockBuilder() const { return isAppBlockBuilder; }
    [[nodiscard]] bool getIsOnDemand() const { return isOnDemand; }
    [[nodiscard]] const std::string &getApplicationId() const { return applicationId; }
    [[nodiscard]] std::optional<double> getApplicationClickTimeInUtc() const { return applicationClickTimeInUtc; }
    [[nodiscard]] const std::optional<StowaStorageAccessInformationModel> &getStowaStorageAccessInformation() const {
        return stowaStorageAccessInformation;
    }
    [[nodiscard]] const std::vector<OAuth2StorageAccessModel> &getOAuth2StorageAccessInformation() const {
        return oAuth2StorageAccessInformation;
    }
    [[nodiscard]] const std::string &getReconnectEndpoint() const { return reconnectEndpoint; }
    [[nodiscard]] bool getIsLifecycleHookEnabled() const { return isLifecycleHookEnabled; }
    [[nodiscard]] const UserSessionModel &getUserSession() const { return userSession; }
    [[nodiscard]] const PreSessionData &getPreSessionData() const { return preSessionData; }
    [[nodiscard]] const std::vector<viewer::ViewerConnectionEndpoint> &getExtendedConnectionEndpoints() const {
        return extendedConnectionEndpoints;
    }

    bool initSessionPolling = false;
    std::string gatewayEndpoint;
    bool isImageBuilder = false;
    bool isAppBlockBuilder = false;
    bool isOnDemand = false;
    std::string applicationId;
    std::optional<double> applicationClickTimeInUtc;
    std::optional<StowaStorageAccessInformationModel> stowaStorageAccessInformation;
    std::vector<OAuth2StorageAccessModel> oAuth2StorageAccessInformation;
    std::string reconnectEndpoint;
    bool isLifecycleHookEnabled = false;
    UserSessionModel userSession;
    PreSessionData preSessionData;
    std::vector<viewer::ViewerConnectionEndpoint> extendedConnectionEndpoints;
};

} // namespace services
