#include "services/KalvorDataChannelService.h"

#include "services/MetricNames.h"
#include "services/ServiceError.h"
#include "services/metrics/Metrics.h"

#include "platform/async/Continuation.h"
#include "platform/core/CallbackGuard.h"
#include "platform/datachannel/MakeClientMessage.h"
#include "platform/datachannel/MessageCoding.h"
#include "platform/datachannel/MessageCodingError.h"
#include "platform/datachannel/ServerMessagePayload.h"
#include "platform/datachannel/ServerMessageSummary.h"
#include "platform/foundation/Uuid.h"
#include "platform/logging/LogManager.h"
#include "viewer/ViewerCustomChannel.h"

#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace services {

namespace dc = platform::datachannel;
using platform::async::Clock;
using platform::async::Continuation;
using platform::async::Task;

namespace {

constexpr const char *kServiceName = "KalvorDataChannelService";
constexpr const char *kSendMethod = "sendMessageAndWaitForResponse";

// Whether a message of |kind| answers a request; a certificate message answers one only when its id is waited for.
bool isAnswerKind(dc::ServerMessageType kind) {
    switch (kind) {
        case dc::ServerMessageType::SwitchWindow:
        case dc::ServerMessageType::LaunchApp:
        case dc::ServerMessageType::GetWindows:
        case dc::ServerMessageType::SwitchUserMode:
        case dc::ServerMessageType::GetUserMode:
        case dc::ServerMessageType::GetImageBuilderCredentials:
        case dc::ServerMessageType::SetStorageOAuthCredentials:
        case dc::ServerMessageType::SetStowaDriveInformation:
        case dc::ServerMessageType::Logon:
        case dc::ServerMessageType::SwitchUser:
        case dc::ServerMessageType::GetSupportedRegionalSettings:
        case dc::ServerMessageType::SetRegionalSettings:
            return true;
        default:
            return false;
    }
}

} // namespace

struct KalvorDataChannelService::State {
    struct Waiter {
        Continuation<dc::ServerMessage> continuation;
        std::optional<Clock::TimerId> timer;
    };

    State(platform::logging::Logger l, Clock &c) : logger(std::move(l)), clock(&c) {}

    // Removes |requestId|'s waiter, whose resume then belongs to the caller alone.
    std::optional<Waiter> take(const std::string &requestId) {
        std::optional<Waiter> waiter;
        {
            std::lock_guard lock(mutex);
            auto found = waiting.find(requestId);
            if (found == waiting.end()) {
                return std::nullopt;
            }
            waiter.emplace(std::move(found->second));
            waiting.erase(found);
        }
        if (waiter->timer) {
            clock->cancel(*waiter->timer);
        }
        return waiter;
    }

    // The start of one wait: the waiter is in place and its time-out set before the bytes leave, so an answer
    // that comes back at once finds it. Throws (before any resume) when the sender refuses the bytes.
    static void startWaiting(
        const std::shared_ptr<State> &self,
        const std::string &requestId,
        const std::vector<std::uint8_t> &bytes,
        const std::shared_ptr<viewer::CustomChannelMessageSender> &sender,
        Seconds timeout,
        Continuation<dc::ServerMessage> continuation) {
        {
            std::lock_guard lock(self->mutex);
            if (!self->waiting.try_emplace(requestId, Waiter{continuation, std::nullopt}).second) {
                throw ServiceError::validation(
                    kServiceName, kSendMethod, "A request with id " + requestId + " is waiting already");
            }
        }
        const auto deadline = self->clock->now() + std::chrono::duration_cast<Clock::Duration>(timeout);
        std::weak_ptr<State> weak = self;
        const Clock::TimerId timer = self->clock->scheduleAt(deadline, [weak, requestId] {
            if (auto state = weak.lock()) {
                state->timedOut(requestId);
            }
        });
        bool settled = false;
        {
            std::lock_guard lock(self->mutex);
            auto found = self->waiting.find(requestId);
            if (found == self->waiting.end()) {
                settled = true;
            } else {
                found->second.timer = timer;
            }
        }
        if (settled) {
            self->clock->cancel(timer);
        }

        const viewer::ViewerCustomChannel channel{std::string(KalvorChannelNamespace), std::string(KalvorChannelName)};
        viewer::ViewerCommandResult result;
        try {
            result = sender->sendCustomChannelMessage(channel, bytes);
        } catch (...) {
            result = viewer::ViewerCommandResult::failed(platform::core::describeFailure(std::current_exception()));
        }
        if (!result.success) {
            // An answer that raced a failing send has already resumed the waiter; it stands.
            if (self->take(requestId)) {
                throw ServiceError::validation(
                    kServiceName,
                    kSendMethod,
                    "Could not send client message via kalvor custom channel: " + result.errorMessage.value_or("nil"));
            }
            return;
        }
        self->logger.debug("Waiting for requestId: " + requestId + " response to be recieved...");
    }

    void timedOut(const std::string &requestId) {
        auto waiter = take(requestId);
        if (!waiter) {
            return;
        }
        logger.warning("Wait event for requestId: " + requestId + " timed out");
        waiter->continuation.resumeThrowing(ServiceError::validation(
            kServiceName, kSendMethod, "Could not received server response since request TimeOut"));
    }

    platform::logging::Logger logger;
    Clock *clock;
    mutable std::mutex mutex;
    bool configured = false;
    std::shared_ptr<viewer::CustomChannelMessageSender> sender;
    std::shared_ptr<IDataChannelNotificationDelegate> delegate;
    std::unordered_map<std::string, Waiter> waiting;
};

namespace {

Task<dc::ServerMessage> waitForAnswer(
    std::shared_ptr<KalvorDataChannelService::State> state,
    dc::ClientMessage message,
    std::shared_ptr<viewer::CustomChannelMessageSender> sender,
    KalvorDataChannelService::Seconds timeout) {
    const std::string requestId = message.requestId;
    state->logger.debug(
        "Sending Message (messageType: " + dc::toString(message.messageType) + ", requestId: " + requestId + ")");
    std::vector<std::uint8_t> bytes;
    try {
        bytes = dc::encodeClientMessage(message);
    } catch (const dc::MessageCodingError &error) {
        throw ServiceError::validation(kServiceName, kSendMethod, error.description());
    }
    // The start function gets its own copies: once the answer has resumed this frame, another thread may end it
    // while the send is still returning. It is a named local, not a temporary of the co_await expression, which
    // g++ 12 destroys twice.
    auto startWaiting = [state, requestId, bytes = std::move(bytes), sender = std::move(sender), timeout](
                            Continuation<dc::ServerMessage> continuation) {
        KalvorDataChannelService::State::startWaiting(state, requestId, bytes, sender, timeout, continuation);
    };
    dc::ServerMessage answer = co_await platform::async::withContinuation<dc::ServerMessage>(std::move(startWaiting));
    state->logger.debug("Wait event for requestId: " + requestId + " signal received");
    co_return answer;
}

} // namespace

KalvorDataChannelService::KalvorDataChannelService(platform::logging::Logger logger, Clock &clock)
    : state_(std::make_shared<State>(std::move(logger), clock)) {}

KalvorDataChannelService::KalvorDataChannelService() : KalvorDataChannelService(platform::logging::getLogger()) {}

KalvorDataChannelService::~KalvorDataChannelService() {
    std::unordered_map<std::string, State::Waiter> waiting;
    {
        std::lock_guard lock(state_->mutex);
        waiting.swap(state_->waiting);
    }
    for (auto &[id, waiter] : waiting) {
        if (waiter.timer) {
            state_->clock->cancel(*waiter.timer);
        }
    }
}

bool KalvorDataChannelService::isConfigured() const {
    std::lock_guard lock(state_->mutex);
    return state_->configured;
}

void KalvorDataChannelService::configure(
    std::shared_ptr<viewer::CustomChannelMessageSender> sender,
    std::shared_ptr<IDataChannelNotificationDelegate> delegate) {
    std::lock_guard lock(state_->mutex);
    state_->sender = std::move(sender);
    state_->delegate = std::move(delegate);
    state_->configured = true;
}

void KalvorDataChannelService::reset() {
    std::lock_guard lock(state_->mutex);
    state_->configured = false;
    state_->sender.reset();
}

std::size_t KalvorDataChannelService::waitingRequestCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->waiting.size();
}

std::shared_ptr<viewer::CustomChannelMessageSender> KalvorDataChannelService::getConfiguredSender() const {
    std::lock_guard lock(state_->mutex);
    if (!state_->sender) {
        throw ServiceError::validation(
            kServiceName, "getConfiguredSender", "KalvorDataChannelService sender has been not configured");
    }
    return state_->sender;
}

Task<dc::ServerMessage> KalvorDataChannelService::sendMessageAndWaitForResponse(
    dc::ClientMessage message, std::shared_ptr<viewer::CustomChannelMessageSender> sender, Seconds timeout) {
    std::string name = std::string(MetricNames::KalvorDataChannelMetricPrefix) +
                       std::string(MetricNames::MetricSeparator) + dc::toString(message.messageType);
    std::function<Task<dc::ServerMessage>()> send =
        [state = state_, message = std::move(message), sender = std::move(sender), timeout] {
            return waitForAnswer(state, message, sender, timeout);
        };
    co_return co_await Metrics::instrumentAsync<dc::ServerMessage>(std::move(send), std::move(name), {});
}

template <class Answer, class Request>
Task<std::optional<Answer>> KalvorDataChannelService::request(Request request, Seconds timeout) {
    auto sender = getConfiguredSender();
    auto message = dc::makeClientMessage(platform::foundation::Uuid::random().uuidString(), std::move(request));
    dc::ServerMessage answer = co_await sendMessageAndWaitForResponse(std::move(message), std::move(sender), timeout);
    co_return std::move(answer.*dc::ServerMessagePayload<Answer>::member);
}

Task<std::optional<dc::LaunchAppMessage>> KalvorDataChannelService::launchApplicationAsync(dc::LaunchAppRequest r) {
    return request<dc::LaunchAppMessage>(std::move(r), requestTimeout);
}

Task<std::optional<dc::LogonMessage>> KalvorDataChannelService::logonRequestAsync(dc::LogonRequest r) {
    return request<dc::LogonMessage>(std::move(r), logonRequestTimeout);
}

Task<std::optional<dc::GetUserLogonCertificateMessage>>
KalvorDataChannelService::sendGetUserLogonCertificateResponseAsync(dc::GetUserLogonCertificateResponse r) {
    return request<dc::GetUserLogonCertificateMessage>(std::move(r), certificateAuthRequestTimeout);
}

Task<std::optional<dc::SwitchUserMessage>> KalvorDataChannelService::switchUserRequestAsync(dc::SwitchUserRequest r) {
    return request<dc::SwitchUserMessage>(std::move(r), requestTimeout);
}

Task<std::optional<dc::SwitchWindowMessage>> KalvorDataChannelService::switchWindowsAsync(dc::SwitchWindowRequest r) {
    return request<dc::SwitchWindowMessage>(std::move(r), requestTimeout);
}

Task<std::optional<dc::SetStorageOAuthCredentialsMessage>>
KalvorDataChannelService::setStorageOAuthCredentialsAsync(dc::SetStorageOAuthCredentialsRequest r) {
    std::string name = std::string(MetricNames::KalvorDataChannelMetricPrefix) +
                       std::string(MetricNames::MetricSeparator) +
                       std::string(MetricNames::SetStorageOAuthCredentialsMetric) +
                       std::string(MetricNames::MetricSeparator) + dc::toString(r.storageType);
    return Metrics::instrumentAsync<std::optional<dc::SetStorageOAuthCredentialsMessage>>(
        [this, r = std::move(r)] { return request<dc::SetStorageOAuthCredentialsMessage>(r, requestTimeout); },
        std::move(name),
        {});
}

Task<std::optional<dc::SetStowaDriveInformationMessage>>
KalvorDataChannelService::setStowaDriveInformationAsync(dc::SetStowaDriveInformationRequest r) {
    return request<dc::SetStowaDriveInformationMessage>(std::move(r), requestTimeout);
}

Task<std::optional<dc::SetRegionalSettingsMessage>>
KalvorDataChannelService::setRegionalSettingsAsync(dc::SetRegionalSettingsRequest r) {
    return request<dc::SetRegionalSettingsMessage>(std::move(r), requestTimeout);
}

Task<std::optional<dc::GetSupportedRegionalSettingsMessage>>
KalvorDataChannelService::getSupportedRegionalSettingsAsync(dc::GetSupportedRegionalSettingsRequest r) {
    return request<dc::GetSupportedRegionalSettingsMessage>(std::move(r), requestTimeout);
}

Task<std::optional<dc::LogonMessage>> KalvorDataChannelService::smartCardLogonAsync(dc::SmartCardLogonRequest r) {
    return request<dc::LogonMessage>(std::move(r), smartCardRequestTimeout);
}

void KalvorDataChannelService::onReceivedCustomChannelMessage(
    const viewer::ViewerCustomChannel &channel, std::span<const std::uint8_t> data) {
    const std::string channelText = channel.description();
    state_->logger.debug("Received message from custom channel: " + channelText);
    // Only the agent's own channel may raise logon forms or certificate requests.
    if (channel.namespace_ != KalvorChannelNamespace || channel.name != KalvorChannelName) {
        state_->logger.warning("Dropped message from custom channel: " + channelText + " (not the data channel)");
        return;
    }
    try {
        const dc::ServerMessage message = dc::decodeServerMessage(data);
        if (!message.messageType) {
            throw ServiceError::validation(
                kServiceName, "onReceivedCustomChannelMessage", "Received server message type is nil");
        }
        state_->logger.debug(
            "Handling message with type: " + dc::toString(*message.messageType) +
            " received from custom channel: " + channelText);
        handleServerMessage(message);
    } catch (...) {
        state_->logger.error(
            "Received message could not be processed: " + platform::core::describeFailure(std::current_exception()));
    }
}

void KalvorDataChannelService::handleServerMessage(const dc::ServerMessage &message) {
    dc::ServerMessageSummary summary;
    try {
        summary = dc::summarize(message);
    } catch (const dc::MessageCodingError &error) {
        if (error.reason() == dc::MessageCodingError::Reason::missingPayload) {
            throw ServiceError::nilObject(kServiceName, "handleServerMessage", error.payloadTypeName());
        }
        throw;
    }
    if (isAnswerKind(summary.kind) && summary.requestId) {
        processRequestResponse(*summary.requestId, message);
        return;
    }
    // The agent's request for a certificate and its answer to the client's certificate share one payload: the one
    // whose id a request waits for is that request's answer.
    if (summary.kind == dc::ServerMessageType::GetUserLogonCertificate && summary.requestId) {
        if (auto waiter = state_->take(*summary.requestId)) {
            state_->logger.info("WaitEvent for requestId: " + *summary.requestId + " signaled");
            waiter->continuation.resume(message);
            return;
        }
    }
    state_->logger.info("Received " + std::string(summary.payloadTypeName) + " notification message");
    raiseResponseRecievedEvent(message, dc::toString(summary.kind));
}

void KalvorDataChannelService::processRequestResponse(const std::string &requestId, const dc::ServerMessage &message) {
    auto waiter = state_->take(requestId);
    if (!waiter) {
        state_->logger.warning("No WaitEvent for requestId: " + requestId + " found to be signaled");
        return;
    }
    state_->logger.info("WaitEvent for requestId: " + requestId + " signaled");
    waiter->continuation.resume(message);
}

void KalvorDataChannelService::raiseResponseRecievedEvent(const dc::ServerMessage &message, std::string_view kind) {
    state_->logger.info("Raising Data Channel Event For: " + std::string(kind));
    std::shared_ptr<IDataChannelNotificationDelegate> delegate;
    {
        std::lock_guard lock(state_->mutex);
        delegate = state_->delegate;
    }
    if (!delegate) {
        throw ServiceError::nilObject(kServiceName, "raiseResponseRecievedEvent", "dataChannelNotificationDelegate");
    }
    delegate->handleNotificationMessage(message);
}

} // namespace services
