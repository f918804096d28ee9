#pragma once

#include "platform/datachannel/ClientMessage.h"
#include "platform/datachannel/ServerMessage.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The byte form of the data channel's messages: Thrift's JSON protocol over an in-memory buffer. Every function is
// safe to call from any thread and throws MessageCodingError on failure.
namespace platform::datachannel {

// The most bytes one message may have, written or read.
inline constexpr std::size_t kMaxMessageBytes = 64 * 1024 * 1024;
// The most elements one list or map of a message read may have.
inline constexpr std::uint32_t kMaxContainerElements = 65536;

// The bytes of |message|. Throws encodeFailed when it cannot be written or would be larger than kMaxMessageBytes.
[[nodiscard]] std::vector<std::uint8_t> encodeClientMessage(const ClientMessage &message);

// Reads one server message from exactly |bytes| (white space may follow it). Throws tooLarge or malformed; a message
// without kind or payload reads, summarize() tells.
[[nodiscard]] ServerMessage decodeServerMessage(std::span<const std::uint8_t> bytes);

// The reverse pair, for tests and the fake agent.
[[nodiscard]] std::vector<std::uint8_t> encodeServerMessage(const ServerMessage &message);
[[nodiscard]] ClientMessage decodeClientMessage(std::span<const std::uint8_t> bytes);

} // namespace platform::datachannel
