#pragma once

#include "platform/remoting/Limits.h"
#include "platform/remoting/Message.h"
#include "platform/remoting/MessageHeader.h"
#include "platform/remoting/MessageType.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform::remoting {

// The decoder: bytes in any split, messages out. Every header and field is checked against the wire's rules
// (docs/remoting-protocol.md) before a message is handed out; a break of them throws ProtocolError, after which the
// decoder takes nothing until reset(). What the session's state decides (which heads and channels exist) is the
// session's to check.
//
// A message that lies whole in the input is read in place; a split one is gathered into the decoder's store, which
// grows to the largest message seen (at most 16 MiB and the header) and is then reused, so a running session
// allocates nothing.
//
// Keeping: a caller that hands part of a message to other threads (a tile to draw) keeps it with keep(), and the
// bytes stay where keep() says until release(). A gathered message is kept where it was gathered; one read in place
// is copied into the store once. So every byte is copied at most once on its way through. While anything is kept
// the store cannot move: when it has no room left, keep() answers none and next() stops with roomWanted(), and
// after the caller's release() the store grows (at most to kMaxStore) so that what was kept before fits next time.
class MessageDecoder {
public:
    // What the store holds at most; more kept between releases makes the caller release sooner.
    static constexpr std::size_t kMaxStore = 64u * 1024u * 1024u;

    // Takes the messages |sender| may send (Sender::either: all of them).
    explicit MessageDecoder(Sender sender);
    ~MessageDecoder();
    MessageDecoder(const MessageDecoder &) = delete;
    MessageDecoder &operator=(const MessageDecoder &) = delete;

    // The next input; the bytes must stay valid until next() has returned null. |endsMessage|: the transport's
    // message ends with them, so no protocol message may be left unfinished there.
    void feed(std::span<const std::byte> bytes, bool endsMessage);

    // The next complete message, or null when the input is used up or room is wanted (roomWanted()). The message and
    // the views in it are valid until the next call of next(), feed() or reset(). Throws ProtocolError.
    [[nodiscard]] const Message *next();

    // Keeps |part|, a view into the message next() returned last: where its bytes stay until release(). None when
    // the store has no room for them while other bytes are kept.
    [[nodiscard]] std::optional<std::span<const std::byte>> keep(std::span<const std::byte> part);
    // Nothing kept is read any more: the store may be reused (and grown) from the next message on.
    void release() noexcept;
    // next() stopped at a message it has no room to gather while bytes are kept: release() first.
    [[nodiscard]] bool roomWanted() const noexcept { return roomWanted_; }

    // Bytes copied so far: gathered from split input and copied by keep(). Any thread.
    [[nodiscard]] std::uint64_t copiedBytes() const noexcept { return copied_.load(std::memory_order_relaxed); }

    // The header of the message next() returned last.
    [[nodiscard]] const MessageHeader &header() const noexcept { return header_; }

    // Whether part of a message is held, waiting for more bytes.
    [[nodiscard]] bool hasPartialMessage() const noexcept { return headSize_ > 0 || size_ > 0; }

    // The stream has ended: throws ProtocolError (truncated) when a message was left unfinished.
    void finish();

    void reset();

private:
    const Message *decodeAt(std::span<const std::byte> whole);
    void checkHeader(std::span<const std::byte> bytes);
    // Room for |total| bytes at the end of what is kept; false when only a release can make it.
    bool makeRoom(std::size_t total);
    void append(std::span<const std::byte> bytes);
    void counted(std::size_t bytes) noexcept { copied_.fetch_add(bytes, std::memory_order_relaxed); }
    void fail(const char *text);

    Sender sender_;
    std::span<const std::byte> input_;
    bool endsMessage_ = false;
    bool failed_ = false;
    MessageHeader header_;
    bool headerChecked_ = false;
    // A header split in the input, until its 12 bytes are there.
    std::array<std::byte, limits::kHeaderSize> head_{};
    std::size_t headSize_ = 0;
    // The store: [0, kept_) kept, a split message gathered from gatherAt_ (size_ bytes of it so far).
    std::unique_ptr<std::byte[]> store_;
    std::size_t capacity_ = 0;
    std::size_t kept_ = 0;
    std::size_t gatherAt_ = 0;
    std::size_t size_ = 0;
    bool roomWanted_ = false;
    bool grow_ = false; // the store was too small for what was kept: larger at its next move
    // The message next() returned last: in the store from here (gathered), or not (read in place).
    std::span<const std::byte> current_;
    bool currentGathered_ = false;
    std::atomic<std::uint64_t> copied_{0};
    std::vector<HeadRecord> heads_;
    Message message_;
};

} // namespace platform::remoting
