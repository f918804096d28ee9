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
        if (size_ == 0) {
            if (input_.empty()) {
                return nullptr;
            }
            if (input_.size() >= limits::kHeaderSize) {
                checkHeader(input_.first(limits::kHeaderSize));
                std::size_t total = limits::kHeaderSize + header_.length;
                if (input_.size() >= total) {
                    auto whole = input_.first(total);
                    input_ = input_.subspan(total);
                    headerChecked_ = false;
                    return decodeAt(whole);
                }
            }
        }
        if (size_ < limits::kHeaderSize) {
            std::size_t n = std::min(limits::kHeaderSize - size_, input_.size());
            append(input_.first(n));
            if (size_ < limits::kHeaderSize) {
                if (endsMessage_) {
                    fail("the transport's message ended inside a header");
                }
                return nullptr;
            }
        }
        if (!headerChecked_) {
            checkHeader(std::span<const std::byte>(buffer_.get(), limits::kHeaderSize));
        }
        std::size_t total = limits::kHeaderSize + header_.length;
        append(input_.first(std::min(total - size_, input_.size())));
        if (size_ < total) {
            if (endsMessage_) {
                fail("the transport's message ended inside a payload");
            }
            return nullptr;
        }
        // The bytes stay in the buffer until the next call appends to it.
        size_ = 0;
        headerChecked_ = false;
        return decodeAt(std::span<const std::byte>(buffer_.get(), total));
    } catch (const ProtocolError &) {
        failed_ = true;
        throw;
    }
}

void MessageDecoder::finish() {
    if (size_ > 0) {
        failed_ = true;
        fail("the stream ended inside a message");
    }
}

void MessageDecoder::reset() {
    input_ = {};
    endsMessage_ = false;
    failed_ = false;
    headerChecked_ = false;
    size_ = 0;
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

void MessageDecoder::append(std::span<const std::byte> bytes) {
    std::size_t needed = size_ + bytes.size();
    if (needed > capacity_) {
        // At most a header and the largest payload; the header was checked before any payload is gathered.
        std::size_t grown = std::max<std::size_t>(std::max(needed, capacity_ * 2), 4096);
        grown = std::min(grown, limits::kHeaderSize + limits::kMaxPayloadSize);
        auto bigger = std::make_unique_for_overwrite<std::byte[]>(grown);
        if (size_ > 0) {
            std::memcpy(bigger.get(), buffer_.get(), size_);
        }
        buffer_ = std::move(bigger);
        capacity_ = grown;
    }
    if (!bytes.empty()) {
        std::memcpy(buffer_.get() + size_, bytes.data(), bytes.size());
        size_ += bytes.size();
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
