#include "protocols/ProtocolStateMachine.h"

#include "platform/logging/LogManager.h"

#include <array>
#include <cstddef>

namespace protocols {

namespace {

struct Row {
    std::size_t count;
    std::array<ProtocolState, 3> states;
};

// Indexed by the case order of ProtocolState; each row searched front to back.
constexpr std::array<Row, 5> kNextStates = {{
    {3, {ProtocolState::connected, ProtocolState::disconnecting, ProtocolState::disconnected}},
    {3, {ProtocolState::streaming, ProtocolState::disconnecting, ProtocolState::disconnected}},
    {2, {ProtocolState::disconnecting, ProtocolState::disconnected}},
    {1, {ProtocolState::disconnected}},
    {2, {ProtocolState::connecting, ProtocolState::connected}},
}};

std::string text(ProtocolState state) {
    return std::string(description(state));
}

} // namespace

ProtocolStateMachine::ProtocolStateMachine(std::weak_ptr<ProtcolStateChangeDelegate> stateChangeDelegate)
    : ProtocolStateMachine(std::move(stateChangeDelegate), platform::logging::getLogger()) {}

ProtocolStateMachine::ProtocolStateMachine(
    std::weak_ptr<ProtcolStateChangeDelegate> stateChangeDelegate, platform::logging::Logger logger)
    : stateChangeDelegate_(std::move(stateChangeDelegate)), logger_(std::move(logger)) {}

bool ProtocolStateMachine::isAllowedTransition(ProtocolState from, ProtocolState to) {
    const Row &row = kNextStates[static_cast<std::size_t>(from)];
    for (std::size_t i = 0; i < row.count; ++i) {
        if (row.states[i] == to) {
            return true;
        }
    }
    return false;
}

void ProtocolStateMachine::setState(
    ProtocolState newState,
    std::string transport,
    bool fallback,
    int retriesBeforeFallback,
    std::shared_ptr<ProtocolDisconnectReason> disconnectReason) {
    // Library threads may call this at once: one exchange gives each caller the state it replaced.
    const ProtocolState oldState = state_.exchange(newState);
    if (oldState == newState) {
        return;
    }
    logger_.info([&] { return "ProtocolState Changed from " + text(oldState) + " to " + text(newState); });
    if (!isAllowedTransition(oldState, newState)) {
        logger_.warning(
            [&] { return "Invalid transition from " + text(oldState) + " to " + text(newState) + " detected"; });
    }
    auto change = std::make_shared<ProtocolStateChange>(
        oldState, newState, std::move(transport), fallback, retriesBeforeFallback);
    if (newState == ProtocolState::disconnected) {
        if (!disconnectReason) {
            logger_.warning("ProtocolState disconnect Reason was not set when state changed to disconnect");
        } else {
            change->setDisconnectReason(disconnectReason);
            logger_.info([&] {
                return "ProtocolState disconnect Reason (ReasonCode: " +
                       std::string(description(disconnectReason->getReasonCode())) +
                       ", RawValue: " + std::to_string(disconnectReason->getReasonCodeRawValue()) + ")";
            });
        }
    }
    if (auto delegate = stateChangeDelegate_.lock()) {
        delegate->onProtocolStateChanged(change);
    }
}

void ProtocolStateMachine::notifyEvent(const std::shared_ptr<ProtocolEventNotification> &event) {
    if (auto delegate = stateChangeDelegate_.lock()) {
        delegate->onProtocolEvent(event);
    }
}

} // namespace protocols
