#include "platform/remoting/MessageEncoding.h"

#include "ByteOrder.h"
#include "PayloadWriter.h"

#include "platform/remoting/Limits.h"
#include "platform/remoting/ProtocolError.h"

#include <stdexcept>
#include <string>

namespace platform::remoting {

namespace {

template <typename M> std::size_t payloadSize(const M &m) {
    PayloadWriter counter(messageTypeInfo(M::kType).name);
    M::fields(m, counter);
    return counter.size();
}

template <typename M> void checkRules(const M &m) {
    if constexpr (requires { m.check(); }) {
        try {
            m.check();
        } catch (const ProtocolError &error) {
            throw std::invalid_argument(error.description());
        }
    }
}

template <typename M> std::uint16_t channelOf(const M &m) {
    if constexpr (std::is_same_v<M, ChannelData>) {
        if (m.channelId < limits::kFirstChannelId || m.channelId > limits::kLastChannelId) {
            throw std::invalid_argument("ChannelData: channel id out of range");
        }
        return m.channelId;
    } else {
        return 0;
    }
}

} // namespace

std::size_t encodedSize(const Message &message) {
    return std::visit([](const auto &m) { return limits::kHeaderSize + payloadSize(m); }, message);
}

std::size_t encodeMessage(const Message &message, std::span<std::byte> out) {
    return std::visit(
        [&](const auto &m) -> std::size_t {
            using M = std::decay_t<decltype(m)>;
            std::size_t payload = payloadSize(m);
            if (payload > limits::kMaxPayloadSize) {
                throw std::invalid_argument(std::string(messageTypeInfo(M::kType).name) + ": payload over 16 MiB");
            }
            checkRules(m);
            std::uint16_t channel = channelOf(m);
            std::size_t total = limits::kHeaderSize + payload;
            if (out.size() < total) {
                throw std::length_error("the buffer is too small for the message");
            }
            std::byte *p = out.data();
            byte_order::store(p, static_cast<std::uint16_t>(M::kType), 2);
            byte_order::store(p + 2, channel, 2);
            byte_order::store(p + 4, 0, 2);
            byte_order::store(p + 6, 0, 2);
            byte_order::store(p + 8, payload, 4);
            PayloadWriter writer(messageTypeInfo(M::kType).name, p + limits::kHeaderSize);
            M::fields(m, writer);
            return total;
        },
        message);
}

std::vector<std::byte> encodeMessage(const Message &message) {
    std::vector<std::byte> out(encodedSize(message));
    encodeMessage(message, out);
    return out;
}

} // namespace platform::remoting
