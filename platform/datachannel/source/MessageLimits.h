#pragma once

#include "platform/datachannel/ClientMessage.h"
#include "platform/datachannel/MessageCoding.h"
#include "platform/datachannel/ServerMessage.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::datachannel {

// The ceilings of one coding call: the public functions use the public constants; tests use small ones, so that a
// message at a ceiling and one past it stay cheap to make.
struct MessageLimits {
    std::size_t maxMessageBytes = kMaxMessageBytes;
    std::uint32_t maxContainerElements = kMaxContainerElements;
};

[[nodiscard]] std::vector<std::uint8_t> encodeClientMessage(const ClientMessage &message, const MessageLimits &limits);
[[nodiscard]] ServerMessage decodeServerMessage(std::span<const std::uint8_t> bytes, const MessageLimits &limits);
[[nodiscard]] std::vector<std::uint8_t> encodeServerMessage(const ServerMessage &message, const MessageLimits &limits);
[[nodiscard]] ClientMessage decodeClientMessage(std::span<const std::uint8_t> bytes, const MessageLimits &limits);

} // namespace platform::datachannel
