#pragma once

#include "platform/datachannel/MessageCodingError.h"

#include <cstdint>
#include <span>

namespace platform::datachannel {

// The deepest nesting of objects and arrays a message may have; ours nest about ten deep.
inline constexpr int kMaxJsonDepth = 256;

// Thrift's C++ JSON reader trusts its input more than a peer deserves: a number with no digits ("{"i32":}") leaves
// the field with whatever was in memory (an invalid bool, for one), and a text's "\u0000" is dropped. So every
// message is checked before Thrift reads it, and after Thrift writes it: one strict JSON value (RFC 8259, UTF-8
// only) with white space at most around it, nested at most kMaxJsonDepth deep, whose texts hold no U+0000.
// Throws MessageCodingError with |reason| otherwise.
void checkJson(std::span<const std::uint8_t> bytes, MessageCodingError::Reason reason);

} // namespace platform::datachannel
