#include "platform/datachannel/MessageCoding.h"

#include "BoundedJsonProtocol.h"
#include "MessageLimits.h"
#include "WireConversion.h"
#include "platform/datachannel/MessageCodingError.h"

#include <thrift/Thrift.h>

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

namespace platform::datachannel {
namespace {

using apache::thrift::TException;
using apache::thrift::protocol::TJSONProtocol;
using apache::thrift::transport::TMemoryBuffer;
using Reason = MessageCodingError::Reason;

bool isWhiteSpace(std::uint8_t byte) {
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

// Thrift's C++ reader drops the character U+0000 from a text, which its writer writes as "\u0000": a message whose
// texts hold one would not read back as it was written. Such bytes are refused both ways instead, as is a raw NUL
// (which JSON does not allow anyway).
bool holdsNulCharacter(std::span<const std::uint8_t> bytes) {
    static constexpr std::string_view kEscapedNul = "u0000";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 0) {
            return true;
        }
        if (bytes[i] == '\\' && i + 1 < bytes.size()) {
            auto rest = bytes.subspan(i + 1, std::min(kEscapedNul.size(), bytes.size() - i - 1));
            if (std::equal(rest.begin(), rest.end(), kEscapedNul.begin(), kEscapedNul.end())) {
                return true;
            }
            ++i; // the escaped character, which may be a back slash itself
        }
    }
    return false;
}

template <class Wire> std::vector<std::uint8_t> write(const Wire &message, const MessageLimits &limits) {
    auto buffer = std::make_shared<TMemoryBuffer>();
    TJSONProtocol protocol(buffer);
    try {
        message.write(&protocol);
    } catch (const TException &error) {
        throw MessageCodingError(Reason::encodeFailed, error.what());
    }
    std::uint8_t *data = nullptr;
    std::uint32_t size = 0;
    buffer->getBuffer(&data, &size);
    if (size > limits.maxMessageBytes) {
        throw MessageCodingError(
            Reason::encodeFailed, std::to_string(size) + " bytes, more than " + std::to_string(limits.maxMessageBytes));
    }
    if (holdsNulCharacter({data, size})) {
        throw MessageCodingError(Reason::encodeFailed, "a text holds the character U+0000");
    }
    return {data, data + size};
}

template <class Wire> Wire read(std::span<const std::uint8_t> bytes, const MessageLimits &limits) {
    if (bytes.size() > limits.maxMessageBytes) {
        throw MessageCodingError(
            Reason::tooLarge,
            std::to_string(bytes.size()) + " bytes, more than " + std::to_string(limits.maxMessageBytes));
    }
    if (holdsNulCharacter(bytes)) {
        throw MessageCodingError(Reason::malformed, "a text holds the character U+0000");
    }
    // The buffer only observes the bytes (it never writes through the pointer).
    auto buffer = std::make_shared<TMemoryBuffer>(
        const_cast<std::uint8_t *>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), TMemoryBuffer::OBSERVE);
    BoundedJsonProtocol protocol(buffer, limits.maxContainerElements);
    Wire message;
    try {
        message.read(&protocol);
    } catch (const MessageCodingError &) {
        throw;
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &error) {
        // TException for what Thrift itself finds; a few of its number conversions throw standard errors.
        throw MessageCodingError(Reason::malformed, error.what());
    }
    auto rest = bytes.subspan(bytes.size() - buffer->available_read());
    if (!std::all_of(rest.begin(), rest.end(), isWhiteSpace)) {
        throw MessageCodingError(Reason::malformed, std::to_string(rest.size()) + " bytes after the message");
    }
    return message;
}

} // namespace

std::vector<std::uint8_t> encodeClientMessage(const ClientMessage &message, const MessageLimits &limits) {
    return write(toWire(message), limits);
}

ServerMessage decodeServerMessage(std::span<const std::uint8_t> bytes, const MessageLimits &limits) {
    return fromWire(read<wire::ServerMessage>(bytes, limits));
}

std::vector<std::uint8_t> encodeServerMessage(const ServerMessage &message, const MessageLimits &limits) {
    return write(toWire(message), limits);
}

ClientMessage decodeClientMessage(std::span<const std::uint8_t> bytes, const MessageLimits &limits) {
    return fromWire(read<wire::ClientMessage>(bytes, limits));
}

std::vector<std::uint8_t> encodeClientMessage(const ClientMessage &message) {
    return encodeClientMessage(message, MessageLimits{});
}

ServerMessage decodeServerMessage(std::span<const std::uint8_t> bytes) {
    return decodeServerMessage(bytes, MessageLimits{});
}

std::vector<std::uint8_t> encodeServerMessage(const ServerMessage &message) {
    return encodeServerMessage(message, MessageLimits{});
}

ClientMessage decodeClientMessage(std::span<const std::uint8_t> bytes) {
    return decodeClientMessage(bytes, MessageLimits{});
}

} // namespace platform::datachannel
