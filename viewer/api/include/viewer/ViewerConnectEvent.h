#pragma once

#include <cstdint>
#include <string>

namespace viewer {

// A connection attempt as the viewer reports it. Immutable.
class ViewerConnectEvent {
public:
    ViewerConnectEvent(
        bool succeed, std::string transpor, bool fallback, std::int64_t retriesBeforeFallback, std::string errorMessage)
        : succeed_(succeed), transport_(std::move(transpor)), isFallback_(fallback),
          retriesBeforeFallback_(retriesBeforeFallback), errorMessage_(std::move(errorMessage)) {}

    [[nodiscard]] bool succeed() const { return succeed_; }
    [[nodiscard]] const std::string &transport() const { return transport_; }
    [[nodiscard]] bool isFallback() const { return isFallback_; }
    [[nodiscard]] std::int64_t retriesBeforeFallback() const { return retriesBeforeFallback_; }
    [[nodiscard]] const std::string &errorMessage() const { return errorMessage_; }

    // "{ succeed:true, transport: ..., isFallback: ..., retriesBeforeFallback: ..., errorMessage: ... }".
    [[nodiscard]] std::string description() const;

private:
    bool succeed_;
    std::string transport_;
    bool isFallback_;
    std::int64_t retriesBeforeFallback_;
    std::string errorMessage_;
};

} // namespace viewer
