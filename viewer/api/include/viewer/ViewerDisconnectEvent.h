#pragma once

#include "viewer/ViewerDisconnectOrigin.h"
#include "viewer/ViewerDisconnectReason.h"

#include <cstdint>
#include <string>

namespace viewer {

// A disconnect as the viewer reports it. Immutable.
class ViewerDisconnectEvent {
public:
    ViewerDisconnectEvent(
        ViewerDisconnectOrigin origin,
        std::string transportType,
        ViewerDisconnectReason reason,
        std::uint32_t protocolReasonCode,
        std::string protocolReasonDesc)
        : origin_(origin), transportType_(std::move(transportType)), reason_(reason),
          protocolReasonCode_(protocolReasonCode), protocolReasonDesc_(std::move(protocolReasonDesc)) {}

    [[nodiscard]] ViewerDisconnectOrigin origin() const { return origin_; }
    [[nodiscard]] const std::string &transportType() const { return transportType_; }
    [[nodiscard]] ViewerDisconnectReason reason() const { return reason_; }
    [[nodiscard]] std::uint32_t protocolReasonCode() const { return protocolReasonCode_; }
    [[nodiscard]] const std::string &protocolReasonDesc() const { return protocolReasonDesc_; }

    // "{ origin:system, transport: ..., reason: ..., protocolReasonCode: ..., protocolReasonDesc: ... }".
    [[nodiscard]] std::string description() const;

private:
    ViewerDisconnectOrigin origin_;
    std::string transportType_;
    ViewerDisconnectReason reason_;
    std::uint32_t protocolReasonCode_;
    std::string protocolReasonDesc_;
};

} // namespace viewer
