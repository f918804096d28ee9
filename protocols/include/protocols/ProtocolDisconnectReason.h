#pragma once

#include "protocols/ProtocolDisconnectReasonCode.h"

#include <cstdint>
#include <string_view>

namespace protocols {

// A reason code with the library's own disconnect code, passed through unchanged.
class ProtocolDisconnectReason {
public:
    ProtocolDisconnectReason(ProtocolDisconnectReasonCode reasonCode, std::uint32_t reasonCodeRawValue)
        : reasonCode_(reasonCode), reasonCodeRawValue_(reasonCodeRawValue) {}

    [[nodiscard]] ProtocolDisconnectReasonCode getReasonCode() const { return reasonCode_; }
    [[nodiscard]] std::uint32_t getReasonCodeRawValue() const { return reasonCodeRawValue_; }
    // The text of the reason code.
    [[nodiscard]] std::string_view getReasonCodeDesc() const { return description(reasonCode_); }

private:
    ProtocolDisconnectReasonCode reasonCode_;
    std::uint32_t reasonCodeRawValue_;
};

} // namespace protocols
