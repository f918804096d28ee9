#pragma once

#include "platform/remoting/Message.h"

#include <cstddef>
#include <span>
#include <vector>

namespace platform::remoting {

// The encoder: a message into bytes of a caller's buffer. It writes only what the wire allows: a field out of its
// range, a text over its ceiling or not UTF-8, or a payload over 16 MiB throws std::invalid_argument, and nothing
// is written.

// Header and payload together.
[[nodiscard]] std::size_t encodedSize(const Message &message);

// Writes the message at the start of |out|; returns its size. Throws std::length_error when |out| is too small.
std::size_t encodeMessage(const Message &message, std::span<std::byte> out);

[[nodiscard]] std::vector<std::byte> encodeMessage(const Message &message);

} // namespace platform::remoting
