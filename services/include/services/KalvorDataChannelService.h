#pragma once

#include "services/IKalvorDataChannelService.h"

#include "platform/async/Clock.h"
#include "platform/logging/Logger.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>

namespace services {

// The client end of the data channel. Each request waits for the answer carrying its request id, suspended on a
// continuation (no thread per waiting request) until the answer comes or its time-out on the clock passes. Any
// thread; received bytes are handled on the delivering thread.
class KalvorDataChannelService final : public IKalvorDataChannelService {
public:
    using Seconds = std::chrono::duration<double>;

    static constexpr std::string_view KalvorChannelNamespace = "kalvor";
    static constexpr std::string_view KalvorChannelName = "KalvorMessageChannel";
    static constexpr Seconds requestTimeout{20.0};
    static constexpr Seconds smartCardRequestTimeout{60.0};
    static constexpr Seconds certificateAuthRequestTimeout{60.0};
    static constexpr Seconds logonRequestTimeout{60.0};

    // |clock| times the waits and must outlive the service.
    explicit KalvorDataChannelService(
        platform::logging::Logger logger, platform::async::Clock &clock = platform::async::Clock::system());
    KalvorDataChannelService();
    // Requests still waiting end with ContinuationAbandonedError.
    ~KalvorDataChannelService() override;
    KalvorDataChannelService(const KalvorDataChannelService &) = delete;
    KalvorDataChannelService &operator=(const KalvorDataChannelService &) = delete;

    void onReceivedCustomChannelMessage(
        const viewer::ViewerCustomChannel &channel, std::span<const std::uint8_t> data) override;

    [[nodiscard]] bool isConfigured() const override;
    void configure(
        std::shared_ptr<viewer::CustomChannelMessageSender> sender,
        std::shared_ptr<IDataChannelNotificationDelegate> delegate) override;
    void reset() override;

    platform::async::Task<std::optional<platform::datachannel::LaunchAppMessage>>
    launchApplicationAsync(platform::datachannel::LaunchAppRequest request) override;
    platform::async::Task<std::optional<platform::datachannel::LogonMessage>>
    logonRequestAsync(platform::datachannel::LogonRequest request) override;
    platform::async::Task<std::optional<platform::datachannel::GetUserLogonCertificateMessage>>
    sendGetUserLogonCertificateResponseAsync(platform::datachannel::GetUserLogonCertificateResponse response) override;
    platform::async::Task<std::optional<platform::datachannel::SwitchUserMessage>>
    switchUserRequestAsync(platform::datachannel::SwitchUserRequest request) override;
    platform::async::Task<std::optional<platform::datachannel::SwitchWindowMessage>>
    switchWindowsAsync(platform::datachannel::SwitchWindowRequest request) override;
    platform::async::Task<std::optional<platform::datachannel::SetStorageOAuthCredentialsMessage>>
    setStorageOAuthCredentialsAsync(platform::datachannel::SetStorageOAuthCredentialsRequest request) override;
    platform::async::Task<std::optional<platform::datachannel::SetStowaDriveInformationMessage>>
    setStowaDriveInformationAsync(platform::datachannel::SetStowaDriveInformationRequest request) override;
    platform::async::Task<std::optional<platform::datachannel::SetRegionalSettingsMessage>>
    setRegionalSettingsAsync(platform::datachannel::SetRegionalSettingsRequest request) override;
    platform::async::Task<std::optional<platform::datachannel::GetSupportedRegionalSettingsMessage>>
    getSupportedRegionalSettingsAsync(platform::datachannel::GetSupportedRegionalSettingsRequest request) override;
    platform::async::Task<std::optional<platform::datachannel::LogonMessage>>
    smartCardLogonAsync(platform::datachannel::SmartCardLogonRequest request) override;

    // Sends |message| through |sender| and returns the server message that answers its request id, metered as
    // "KalvorDataChannel.<kind>". Throws ServiceError::validation when the message cannot be written, the sender
    // refuses it or no answer comes within |timeout|.
    platform::async::Task<platform::datachannel::ServerMessage> sendMessageAndWaitForResponse(
        platform::datachannel::ClientMessage message,
        std::shared_ptr<viewer::CustomChannelMessageSender> sender,
        Seconds timeout);

    // The requests waiting for their answers now.
    [[nodiscard]] std::size_t waitingRequestCount() const;

    struct State;

private:
    template <class Answer, class Request>
    platform::async::Task<std::optional<Answer>> request(Request request, Seconds timeout);
    [[nodiscard]] std::shared_ptr<viewer::CustomChannelMessageSender> getConfiguredSender() const;
    void handleServerMessage(const platform::datachannel::ServerMessage &message);
    void processRequestResponse(const std::string &requestId, const platform::datachannel::ServerMessage &message);
    void raiseResponseRecievedEvent(const platform::datachannel::ServerMessage &message, std::string_view kind);

    std::shared_ptr<State> state_;
};

} // namespace services
