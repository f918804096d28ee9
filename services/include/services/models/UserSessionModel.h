#pragma once

#include "services/models/ConnectionInformationModel.h"
#include "services/models/ExtendedMivoEndpointModel.h"
#include "services/models/InboundEncryptionContextModel.h"
#include "services/models/InstanceDirectoryDetailsModel.h"
#include "services/models/PollingInformationModel.h"
#include "services/models/RegionalSettingModel.h"
#include "services/models/SessionMetadataModel.h"
#include "services/models/UserSettingModel.h"

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace services {

// The portal's user-session answer.
struct UserSessionModel : common::Clonable<UserSessionModel> {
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

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("newUserSession", newUserSession);
        out.encode("connectionInformation", connectionInformation);
        out.encode("sessionRemainingTime", sessionRemainingTime);
        out.encode("onDemandPollingInformation", onDemandPollingInformation);
        out.encode("instanceStatus", instanceStatus);
        out.encode("metadata", metadata);
        out.encode("userSettings", userSettings);
        out.encode("capacityType", capacityType);
        out.encode("platformType", platformType);
        out.encode("fleetType", fleetType);
        out.encode("applicationSettingsEnabled", applicationSettingsEnabled);
        out.encode("regionalSettings", regionalSettings);
        out.encode("quicEndpoint", quicEndpoint);
        out.encode("preferredProtocol", preferredProtocol);
        out.encode("sessionEncryptionContext", sessionEncryptionContext);
        out.encode("instanceDirectoryDetails", instanceDirectoryDetails);
        out.encode("extendedMivoEndpoints", extendedMivoEndpoints);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("newUserSession", newUserSession);
        in.decode("connectionInformation", connectionInformation);
        in.decode("sessionRemainingTime", sessionRemainingTime);
        in.decode("onDemandPollingInformation", onDemandPollingInformation);
        in.decode("instanceStatus", instanceStatus);
        in.decode("metadata", metadata);
        in.decode("userSettings", userSettings);
        in.decode("capacityType", capacityType);
        in.decode("platformType", platformType);
        in.decode("fleetType", fleetType);
        in.decode("applicationSettingsEnabled", applicationSettingsEnabled);
        in.decode("regionalSettings", regionalSettings);
        in.decode("quicEndpoint", quicEndpoint);
        in.decode("preferredProtocol", preferredProtocol);
        in.decode("sessionEncryptionContext", sessionEncryptionContext);
        in.decode("instanceDirectoryDetails", instanceDirectoryDetails);
        in.decode("extendedMivoEndpoints", extendedMivoEndpoints);
    }

    // The JSON of a copy with its secrets masked (see maskSecrets); "<UserSessionModel.description.failed!>" when the
    // copy or its encoding fails. Never changes the record.
    [[nodiscard]] std::string description() const;
    // Replaces the secrets in place; the text form applies it to a copy.
    void maskSecrets();

    friend bool operator==(const UserSessionModel &, const UserSessionModel &) = default;
};

} // namespace services
