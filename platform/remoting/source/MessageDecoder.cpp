#include "platform/remoting/MessageDecoder.h"

#include "ByteOrder.h"
#include "PayloadReader.h"

#include "platform/remoting/Limits.h"
#include "platform/remoting/ProtocolError.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform::remoting {

namespace {

using Fault = ProtocolError::Fault;

// Calls f.operator()<M>() for the alternative M of Message whose type is |type|.
template <typename F, std::size_t... I> void forType(MessageType type, F &&f, std::index_sequence<I...>) {
    auto one = [&]<std::size_t N>() {
        using M = std::variant_alternative_t<N, Message>;
        if (M::kType != type) {
            return false;
        }
        f.template operator()<M>();
        return true;
    };
    (void)(one.template operator()<I>() || ...);
}

} // namespace

MessageDecoder::MessageDecoder(Sender sender) : sender_(sender) {
    heads_.reserve(limits::kMaxHeads);
}

MessageDecoder::~MessageDecoder() = default;

void MessageDecoder::feed(std::span<const std::byte> bytes, bool endsMessage) {
    input_ = bytes;
    endsMessage_ = endsMessage;
}

const Message *MessageDecoder::next() {
    if (failed_) {
        throw std::logic_error("the decoder stopped at a malformed message; reset it first");
    }
    try {
        roomWanted_ = false;
        if (headSize_ == 0 && size_ == 0) {
            if (input_.empty()) {
                return nullptr;
            }
            if (input_.size() >= limits::kHeaderSize) {
                checkHeader(input_.first(limits::kHeaderSize));
                std::size_t total = limits::kHeaderSize + header_.length;
                if (input_.size() >= total) {
                    current_ = input_.first(total);
                    currentGathered_ = false;
                    input_ = input_.subspan(total);
                    headerChecked_ = false;
                    return decodeAt(current_);
                }
            }
        }
        if (size_ == 0 && !headerChecked_) {
            // A header split in the input: its bytes wait apart until all twelve are there.
            std::size_t n = std::min(limits::kHeaderSize - headSize_, input_.size());
            std::memcpy(head_.data() + headSize_, input_.data(), n);
            headSize_ += n;
            input_ = input_.subspan(n);
            counted(n);
            if (headSize_ < limits::kHeaderSize) {
                if (endsMessage_) {
                    fail("the transport's message ended inside a header");
                }
                return nullptr;
            }
            checkHeader(head_);
            if (header_.length == 0) {
                headSize_ = 0;
                headerChecked_ = false;
                current_ = head_;
                currentGathered_ = false;
                return decodeAt(current_);
            }
        }
        const std::size_t total = limits::kHeaderSize + header_.length;
        if (size_ == 0) {
            // The split message is gathered after what is kept.
            if (!makeRoom(total)) {
                roomWanted_ = true;
                return nullptr;
            }
            gatherAt_ = kept_;
            if (headSize_ == limits::kHeaderSize) {
                std::memcpy(store_.get() + gatherAt_, head_.data(), limits::kHeaderSize);
                size_ = limits::kHeaderSize;
                headSize_ = 0;
            } else {
                append(input_.first(limits::kHeaderSize));
            }
        }
        append(input_.first(std::min(total - size_, input_.size())));
        if (size_ < total) {
            if (endsMessage_) {
                fail("the transport's message ended inside a payload");
            }
            return nullptr;
        }
        // The bytes stay in the store until the next call gathers over them (unless kept).
        size_ = 0;
        headerChecked_ = false;
        current_ = std::span<const std::byte>(store_.get() + gatherAt_, total);
        currentGathered_ = true;
        return decodeAt(current_);
    } catch (const ProtocolError &) {
        failed_ = true;
        throw;
    }
}

std::optional<std::span<const std::byte>> MessageDecoder::keep(std::span<const std::byte> part) {
    if (part.empty()) {
        return part;
    }
    if (part.data() < current_.data() || part.data() + part.size() > current_.data() + current_.size()) {
        throw std::logic_error("only a part of the message next() returned last can be kept");
    }
    if (currentGathered_) {
        kept_ = std::max(kept_, static_cast<std::size_t>(current_.data() + current_.size() - store_.get()));
        return part;
    }
    if (!makeRoom(part.size())) {
        return std::nullopt;
    }
    std::byte *at = store_.get() + kept_;
    std::memcpy(at, part.data(), part.size());
    kept_ += part.size();
    counted(part.size());
    return std::span<const std::byte>(at, part.size());
}

void MessageDecoder::release() noexcept {
    kept_ = 0;
}

void MessageDecoder::finish() {
    if (hasPartialMessage()) {
        failed_ = true;
        fail("the stream ended inside a message");
    }
}

void MessageDecoder::reset() {
    input_ = {};
    endsMessage_ = false;
    failed_ = false;
    headerChecked_ = false;
    headSize_ = 0;
    size_ = 0;
    kept_ = 0;
    roomWanted_ = false;
    current_ = {};
    currentGathered_ = false;
    header_ = {};
    message_ = Message{};
}

void MessageDecoder::fail(const char *text) {
    throw ProtocolError(Fault::truncated, text);
}

void MessageDecoder::checkHeader(std::span<const std::byte> bytes) {
    MessageHeader h;
    h.type = static_cast<std::uint16_t>(byte_order::load(bytes.data(), 2));
    h.channel = static_cast<std::uint16_t>(byte_order::load(bytes.data() + 2, 2));
    h.flags = static_cast<std::uint16_t>(byte_order::load(bytes.data() + 4, 2));
    h.reserved = static_cast<std::uint16_t>(byte_order::load(bytes.data() + 6, 2));
    h.length = static_cast<std::uint32_t>(byte_order::load(bytes.data() + 8, 4));
    if (h.length > limits::kMaxPayloadSize) {
        throw ProtocolError(Fault::payloadTooLarge, "a payload over 16 MiB");
    }
    auto info = messageTypeInfo(h.type);
    if (!info) {
        throw ProtocolError(Fault::unknownType, "message type " + std::to_string(h.type) + " is not defined");
    }
    if (sender_ != Sender::either && info->sender != Sender::either && info->sender != sender_) {
        throw ProtocolError(Fault::unknownType, std::string(info->name) + " is not sent by this side");
    }
    if (h.flags != 0 || h.reserved != 0) {
        throw ProtocolError(Fault::badHeader, std::string(info->name) + ": flags or reserved bits set");
    }
    bool data = info->type == MessageType::channelData;
    if (data ? (h.channel < limits::kFirstChannelId || h.channel > limits::kLastChannelId) : h.channel != 0) {
        throw ProtocolError(Fault::badHeader, std::string(info->name) + ": channel not allowed");
    }
    header_ = h;
    headerChecked_ = true;
}

bool MessageDecoder::makeRoom(std::size_t total) {
    const bool fits = capacity_ - kept_ >= total;
    if (kept_ > 0) {
        if (!fits) {
            grow_ = true; // what is kept cannot move: larger once it is released
        }
        return fits;
    }
    if (fits && !(grow_ && capacity_ < kMaxStore)) {
        return true;
    }
    // Nothing kept: the store moves. At most a header and the largest payload, or twice what fell short.
    std::size_t grown = std::max<std::size_t>({total, capacity_ * 2, 4096});
    grown = std::min(grown, std::max(total, grow_ ? kMaxStore : limits::kHeaderSize + limits::kMaxPayloadSize));
    store_ = std::make_unique_for_overwrite<std::byte[]>(grown);
    capacity_ = grown;
    grow_ = false;
    return true;
}

void MessageDecoder::append(std::span<const std::byte> bytes) {
    if (!bytes.empty()) {
        std::memcpy(store_.get() + gatherAt_ + size_, bytes.data(), bytes.size());
        size_ += bytes.size();
        counted(bytes.size());
    }
    input_ = input_.subspan(bytes.size());
}

const Message *MessageDecoder::decodeAt(std::span<const std::byte> whole) {
    auto payload = whole.subspan(limits::kHeaderSize);
    auto type = static_cast<MessageType>(header_.type);
    forType(
        type,
        [&]<typename M>() {
            M &m = message_.emplace<M>();
            PayloadReader reader(payload, messageTypeInfo(M::kType).name, &heads_);
            M::fields(m, reader);
            reader.finish();
            if constexpr (std::is_same_v<M, ChannelData>) {
                m.channelId = header_.channel;
            }
            if constexpr (requires { m.check(); }) {
                m.check();
            }
        },
        std::make_index_sequence<std::variant_size_v<Message>>{});
    return &message_;
}

} // namespace platform::remoting
