#pragma once

#include "protocols/ProtocolDisconnectReason.h"
#include "protocols/ProtocolState.h"

#include <memory>
#include <string>

namespace protocols {

// One transition reported by the state machine. Made once per transition; it may receive its disconnect reason
// right after creation and is only read after that. (getOldState() and getNewState() are also named getOld() and
// getNew() elsewhere.)
class ProtocolStateChange {
public:
    ProtocolStateChange(
        ProtocolState from,
        ProtocolState to,
        std::string transport,
        bool fallback = false,
        int retriesBeforeFallback = 0)
        : oldState_(from), newState_(to), transport_(std::move(transport)), fallback_(fallback),
          retriesBeforeFallback_(retriesBeforeFallback) {}

    [[nodiscard]] ProtocolState getOldState() const { return oldState_; }
    [[nodiscard]] ProtocolState getNewState() const { return newState_; }
    // The transport in the adapter's own wording.
    [[nodiscard]] const std::string &getTransport() const { return transport_; }
    [[nodiscard]] bool isFallback() const { return fallback_; }
    [[nodiscard]] int getRetriesBeforeFallback() const { return retriesBeforeFallback_; }
    [[nodiscard]] const std::shared_ptr<ProtocolDisconnectReason> &getDisconnectReason() const {
        return disconnectReason_;
    }

    // Stores the reason, replacing an earlier one, only for a change into disconnected; otherwise stores nothing
    // and writes "Disconnect reason can only be set when newState is disconnect" to standard output.
    void setDisconnectReason(std::shared_ptr<ProtocolDisconnectReason> reason);

private:
    ProtocolState oldState_;
    ProtocolState newState_;
    std::string transport_;
    bool fallback_;
    int retriesBeforeFallback_;
    std::shared_ptr<ProtocolDisconnectReason> disconnectReason_;
};

} // namespace protocols
