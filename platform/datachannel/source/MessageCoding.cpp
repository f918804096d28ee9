/*
 * Turns data channel messages into Thrift JSON bytes and back. Encoding runs through toWire() and
 * then write(), decoding through read() and then fromWire(). Both directions test the size and
 * call checkJson(), after Thrift when writing and before it when reading. Bad input or output is
 * reported as MessageCodingError, while running out of memory stays std::bad_alloc.
 */
#include "platform/datachannel/MessageCoding.h"

#include "BoundedJsonProtocol.h"
#include "JsonCheck.h"
#include "MessageLimits.h"
#include "WireConversion.h"
#include "platform/datachannel/MessageCodingError.h"

#include <thrift/Thrift.h>

#include <algorithm>
#include <new>
#include <string>

namespace platform::datachannel {
namespace {

using apache::thrift::TException;
using apache::thrift::protocol::TJSONProtocol;
using apache::thrift::transport::TMemoryBuffer;
using Reason = MessageCodingError::Reason;

// The four characters JSON allows between tokens; std::isspace() would also take vertical tab and
// form feed.
bool isWhiteSpace(std::uint8_t byte) {
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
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
    // What we write must be what we (and the agent) can read: a text that is not UTF-8 or holds U+0000 is not.
    checkJson({data, size}, Reason::encodeFailed);
    // Copies the bytes out, because |data| points into |buffer|, which is gone after the return.
    return {data, data + size};
}

template <class Wire> Wire read(std::span<const std::uint8_t> bytes, const MessageLimits &limits) {
    // Comes first, so that an oversized input costs neither the copy made by checkJson() nor any
    // parsing.
    if (bytes.size() > limits.maxMessageBytes) {
        throw MessageCodingError(
            Reason::tooLarge,
            std::to_string(bytes.size()) + " bytes, more than " + std::to_string(limits.maxMessageBytes));
    }
    checkJson(bytes, Reason::malformed);
    // The buffer only observes the bytes (it never writes through the pointer).
    auto buffer = std::make_shared<TMemoryBuffer>(
        const_cast<std::uint8_t *>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), TMemoryBuffer::OBSERVE);
    BoundedJsonProtocol protocol(buffer, limits.maxContainerElements);
    Wire message;
    try {
        message.read(&protocol);
    } catch (const MessageCodingError &) {
        // Keeps the reason already chosen: a tooLarge from checkCount() would become malformed in
        // the last handler.
        throw;
    } catch (const std::bad_alloc &) {
        // A lack of memory does not show that the input is malformed. std::bad_alloc is a
        // std::exception, so this handler has to stand before the general one.
        throw;
    } catch (const std::exception &error) {
        // TException for what Thrift itself finds; a few of its number conversions throw standard errors.
        throw MessageCodingError(Reason::malformed, error.what());
    }
    // What Thrift left unread: of 120 bytes with 2 unread, |rest| starts at offset 118. A line end
    // there is accepted. A NUL there passes checkJson(), which stops at it, and is refused here.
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
    // The wire type must be named, as it cannot be deduced from the arguments of read().
    return fromWire(read<wire::ServerMessage>(bytes, limits));
}

std::vector<std::uint8_t> encodeServerMessage(const ServerMessage &message, const MessageLimits &limits) {
    return write(toWire(message), limits);
}

ClientMessage decodeClientMessage(std::span<const std::uint8_t> bytes, const MessageLimits &limits) {
    return fromWire(read<wire::ClientMessage>(bytes, limits));
}

// This function and the three after it only add the default MessageLimits, so both forms of each
// call share the same checks.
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
