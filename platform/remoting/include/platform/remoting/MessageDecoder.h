#pragma once

#include "platform/remoting/Message.h"
#include "platform/remoting/MessageHeader.h"
#include "platform/remoting/MessageType.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform::remoting {

// The decoder: bytes in any split, messages out. Every header and field is checked against the wire's rules
// (docs/remoting-protocol.md) before a message is handed out; a break of them throws ProtocolError, after which the
// decoder takes nothing until reset(). What the session's state decides (which heads and channels exist) is the
// session's to check.
//
// A message that lies whole in the input is read in place; a split one is gathered in a buffer that grows to the
// largest message seen (at most 16 MiB and the header) and is then reused, so a running session allocates nothing.
class MessageDecoder {
public:
    // Takes the messages |sender| may send (Sender::either: all of them).
    explicit MessageDecoder(Sender sender);
    ~MessageDecoder();
    MessageDecoder(const MessageDecoder &) = delete;
    MessageDecoder &operator=(const MessageDecoder &) = delete;

    // The next input; the bytes must stay valid until next() has returned null. |endsMessage|: the transport's
    // message ends with them, so no protocol message may be left unfinished there.
    void feed(std::span<const std::byte> bytes, bool endsMessage);

    // The next complete message, or null when the input is used up. The message and the views in it are valid until
    // the next call of next(), feed() or reset(). Throws ProtocolError.
    [[nodiscard]] const Message *next();

    // The header of the message next() returned last.
    [[nodiscard]] const MessageHeader &header() const noexcept { return header_; }

    // Whether part of a message is held, waiting for more bytes.
    [[nodiscard]] bool hasPartialMessage() const noexcept { return size_ > 0; }

    // The stream has ended: throws ProtocolError (truncated) when a message was left unfinished.
    void finish();

    void reset();

private:
    const Message *decodeAt(std::span<const std::byte> whole);
    void checkHeader(std::span<const std::byte> bytes);
    void append(std::span<const std::byte> bytes);
    void fail(const char *text);

    Sender sender_;
    std::span<const std::byte> input_;
    bool endsMessage_ = false;
    bool failed_ = false;
    MessageHeader header_;
    bool headerChecked_ = false;
    std::unique_ptr<std::byte[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::vector<HeadRecord> heads_;
    Message message_;
};

} // namespace platform::remoting
