#pragma once

#include "platform/core/Error.h"

#include <cstdint>
#include <string>

namespace platform::remoting {

// A message that breaks the wire's rules. Its text names the message and field, never a field's value.
class ProtocolError final : public platform::core::Error {
public:
    enum class Fault : std::uint8_t {
        truncated,       // the input ended inside a header or a payload
        payloadTooLarge, // a length over 16 MiB
        unknownType,     // a type version 1 does not define, or one the other side sends
        badHeader,       // channel, flags or reserved not as the type requires
        badField,        // a value out of its range, a bad count, a payload of the wrong length
        badText,         // a text over its ceiling, or not UTF-8
        unexpected,      // a message the session's state does not allow
        unknownChannel,  // a custom channel that is not open
        unknownHead,     // a head the current layout does not hold
        outsideHead,     // a rectangle or position outside its head
        badTile,         // tile data that does not inflate to exactly its pixels
        badSequence,     // a frame out of order or past the window
    };

    ProtocolError(Fault fault, std::string text) : fault_(fault), text_(std::move(text)) {}

    [[nodiscard]] Fault fault() const noexcept { return fault_; }
    [[nodiscard]] std::string description() const override { return text_; }

private:
    Fault fault_;
    std::string text_;
};

} // namespace platform::remoting
