#pragma once

#include "protocols/ProtocolEvent.h"

#include <string>
#include <utility>

namespace protocols {

// One connection event, with the library's error text.
class ProtocolEventNotification {
public:
    ProtocolEventNotification(
        ProtocolEvent event, std::string transport, bool fallback, int retriesBeforeFallback, std::string errorMsg)
        : event_(event), transport_(std::move(transport)), fallback_(fallback),
          retriesBeforeFallback_(retriesBeforeFallback), errorMsg_(std::move(errorMsg)) {}

    [[nodiscard]] ProtocolEvent getEvent() const { return event_; }
    [[nodiscard]] const std::string &getTransport() const { return transport_; }
    [[nodiscard]] bool isFallback() const { return fallback_; }
    [[nodiscard]] int getRetriesBeforeFallback() const { return retriesBeforeFallback_; }
    [[nodiscard]] const std::string &getErrorMessage() const { return errorMsg_; }

private:
    ProtocolEvent event_;
    std::string transport_;
    bool fallback_;
    int retriesBeforeFallback_;
    std::string errorMsg_;
};

} // namespace protocols
