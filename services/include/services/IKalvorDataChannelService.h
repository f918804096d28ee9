#pragma once

#include "services/IDataChannelNotificationDelegate.h"

#include "viewer/CustomChannelMessageReceiver.h"
#include "viewer/CustomChannelMessageSender.h"

#include "platform/async/Task.h"
#include "platform/datachannel/ClientMessage.h"
#include "platform/datachannel/ServerMessage.h"

#include <memory>
#include <optional>

namespace services {

// Requests to the agent on the streaming instance and its notifications, over the remote-display connection's
// custom channel "kalvor"."KalvorMessageChannel".
class IKalvorDataChannelService : public viewer::CustomChannelMessageReceiver {
public:
    [[nodiscard]] virtual bool isConfigured() const = 0;
    // Requests go to |sender| from now on, notifications to |delegate|; replaces earlier ones.
    virtual void configure(
        std::shared_ptr<viewer::CustomChannelMessageSender> sender,
        std::shared_ptr<IDataChannelNotificationDelegate> delegate) = 0;
    // Forgets the sender; requests already waiting still take their answers.
    virtual void reset() = 0;

    // Each sends one request and returns the agent's answer payload, or nothing when the answer carries another
    // payload. Throws ServiceError: no sender, the viewer refused the bytes, or no answer within the time-out.
    virtual platform::async::Task<std::optional<platform::datachannel::LaunchAppMessage>>
    launchApplicationAsync(platform::datachannel::LaunchAppRequest request) = 0;
    virtual platform::async::Task<std::optional<platform::datachannel::LogonMessage>>
    logonRequestAsync(platform::datachannel::LogonRequest request) = 0;
    virtual platform::async::Task<std::optional<platform::datachannel::GetUserLogonCertificateMessage>>
    sendGetUserLogonCertificateResponseAsync(platform::datachannel::GetUserLogonCertificateResponse response) = 0;
    virtual platform::async::Task<std::optional<platform::datachannel::SwitchUserMessage>>
    switchUserRequestAsync(platform::datachannel::SwitchUserRequest request) = 0;
    virtual platform::async::Task<std::optional<platform::datachannel::SwitchWindowMessage>>
    switchWindowsAsync(platform::datachannel::SwitchWindowRequest request) = 0;
    virtual platform::async::Task<std::optional<platform::datachannel::SetStorageOAuthCredentialsMessage>>
    setStorageOAuthCredentialsAsync(platform::datachannel::SetStorageOAuthCredentialsRequest request) = 0;
    virtual platform::async::Task<std::optional<platform::datachannel::SetStowaDriveInformationMessage>>
    setStowaDriveInformationAsync(platform::datachannel::SetStowaDriveInformationRequest request) = 0;
    virtual platform::async::Task<std::optional<platform::datachannel::SetRegionalSettingsMessage>>
    setRegionalSettingsAsync(platform::datachannel::SetRegionalSettingsRequest request) = 0;
    virtual platform::async::Task<std::optional<platform::datachannel::GetSupportedRegionalSettingsMessage>>
    getSupportedRegionalSettingsAsync(platform::datachannel::GetSupportedRegionalSettingsRequest request) = 0;
    virtual platform::async::Task<std::optional<platform::datachannel::LogonMessage>>
    smartCardLogonAsync(platform::datachannel::SmartCardLogonRequest request) = 0;
};

} // namespace services
