#pragma once

#include "services/models/ConnectionInformationModel.h"
#include "services/models/ExtendedMivoEndpointModel.h"
#include "services/models/InboundEncryptionContextModel.h"
#include "services/models/InstanceDirectoryDetailsModel.h"
#include "services/models/PollingInformationModel.h"
#include "services/models/RecordDescription.h"
#include "services/models/RegionalSettingModel.h"
#include "services/models/SessionMetadataModel.h"
#include "services/models/UserSettingModel.h"

#include "platform/foundation/Coding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace services {

// The portal's user-session answer.
struct UserSessionModel : DescribedRecord<UserSessionModel> {
    std::optional<bool> newUserSession;
    std::optional<ConnectionInformationModel> connectionInformation;
    std::optional<std::int64_t> sessionRemainingTime;
    std::optional<PollingInformationModel> onDemandPollingInformation;
    std::optional<std::string> instanceStatus;
    std::optional<SessionMetadataModel> metadata;
    std::optional<std::vector<UserSettingModel>> userSettings;
    std::optional<std::string> capacityType;
    std::optional<std::string> platformType;
    std::optional<std::string> fleetType;
    std::optional<bool> applicationSettingsEnabled;
    std::optional<std::vector<RegionalSettingModel>> regionalSettings;
    std::optional<std::string> quicEndpoint;
    std::optional<std::string> preferredProtocol;
    std::optional<InboundEncryptionContextModel> sessionEncryptionContext;
    std::optional<InstanceDirectoryDetailsModel> instanceDirectoryDetails;
    std::optional<std::vector<ExtendedMivoEndpointModel>> extendedMivoEndpoints;

    template <class Fields> void fields(Fields &f) {
        f("newUserSession", newUserSession);
        f("connectionInformation", connectionInformation);
        f("sessionRemainingTime", sessionRemainingTime);
        f("onDemandPollingInformation", onDemandPollingInformation);
        f("instanceStatus", instanceStatus);
        f("metadata", metadata);
        f("userSettings", userSettings);
        f("capacityType", capacityType);
        f("platformType", platformType);
        f("fleetType", fleetType);
        f("applicationSettingsEnabled", applicationSettingsEnabled);
        f("regionalSettings", regionalSettings);
        f("quicEndpoint", quicEndpoint);
        f("preferredProtocol", preferredProtocol);
        f("sessionEncryptionContext", sessionEncryptionContext);
        f("instanceDirectoryDetails", instanceDirectoryDetails);
        f("extendedMivoEndpoints", extendedMivoEndpoints);
    }

    // Replaces the secrets in place; the text form applies it to a copy.
    void maskSecrets();

    friend bool operator==(const UserSessionModel &, const UserSessionModel &) = default;
};

} // namespace services
