/*
 * Encodes a message, its headers and payload, into the bytes of the event stream format.
 * getEncoded fills a HeaderList, which checks lengths and picks the C call that suits the type of
 * each value, then lets C build the message and copies the bytes out. Both C objects sit in owners
 * that clean up when they leave scope, so a throw at a later step still frees them.
 */
#include "runtimekit/EventStreamMessage.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CBridge.h"
#include "runtimekit/CommonRunTimeError.h"

#include <tazu/event-stream/event_stream.h>

#include <algorithm>

namespace runtimekit {

namespace {

[[noreturn]] void throwHeaderLength(const char *context) {
    throw CommonRunTimeError(CRTError(TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN, context));
}

// The C header list of one encoding.
class HeaderList {
public:
    // If this throws, the destructor does not run, so only an initialised list is cleaned up
    // there.
    HeaderList() {
        if (tazu_event_stream_headers_list_init(&list_, processAllocator()) != 0) {
            CommonRunTimeError::throwLastError();
        }
    }
    ~HeaderList() { tazu_event_stream_headers_list_cleanup(&list_); }
    // A copy would hold the same C storage, and both destructors would clean it up.
    HeaderList(const HeaderList &) = delete;
    HeaderList &operator=(const HeaderList &) = delete;

    void add(const EventStreamHeader &header) {
        // Must come before the narrowing to 8 bits below: a name of 300 bytes would otherwise pass
        // as a length of 44.
        if (header.name.size() > static_cast<std::size_t>(EventStreamHeader::maxNameLength)) {
            throwHeaderLength("A header name holds more than 127 bytes.");
        }
        const char *name = header.name.data();
        const auto length = static_cast<std::uint8_t>(header.name.size());
        // The branch is chosen at compile time from the type held by the variant. Every branch
        // returns the C result code, which is checked once after the visit.
        int result = std::visit(
            [&](const auto &value) -> int {
                using V = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<V, std::vector<std::uint8_t>> || std::is_same_v<V, std::string>) {
                    // The limit also keeps the 16-bit length below exact: 70000 bytes would
                    // otherwise be recorded as 4464.
                    if (value.size() > static_cast<std::size_t>(EventStreamHeader::maxValueLength)) {
                        throwHeaderLength("A header value holds more than 32767 bytes.");
                    }
                    // The C list copies the value. Its typed adds refuse an empty name, which these two may
                    // have; a whole record goes in without that check.
                    tazu_event_stream_header_value_pair record{};
                    record.header_name_len = length;
                    // The name is copied without a terminator; header_name_len alone says where it
                    // ends.
                    std::copy_n(name, length, record.header_name);
                    record.header_value_type = std::is_same_v<V, std::string> ? TAZU_EVENT_STREAM_HEADER_STRING
                                                                              : TAZU_EVENT_STREAM_HEADER_BYTE_BUF;
                    // The cast only fits the value to the C field's non-const pointer. The value
                    // itself is const and must not be written through it.
                    record.header_value.variable_len_val =
                        const_cast<std::uint8_t *>(reinterpret_cast<const std::uint8_t *>(value.data()));
                    record.header_value_len = static_cast<std::uint16_t>(value.size());
                    return tazu_event_stream_add_header(&list_, &record);
                } else {
                    if (length == 0) {
                        throwHeaderLength("Only a byte-buffer or string header may have an empty name.");
                    }
                    if constexpr (std::is_same_v<V, bool>) {
                        return tazu_event_stream_add_bool_header(&list_, name, length, value ? 1 : 0);
                    } else if constexpr (std::is_same_v<V, std::int8_t>) {
                        return tazu_event_stream_add_byte_header(&list_, name, length, value);
                    } else if constexpr (std::is_same_v<V, std::int16_t>) {
                        return tazu_event_stream_add_int16_header(&list_, name, length, value);
                    } else if constexpr (std::is_same_v<V, std::int32_t>) {
                        return tazu_event_stream_add_int32_header(&list_, name, length, value);
                    } else if constexpr (std::is_same_v<V, std::int64_t>) {
                        return tazu_event_stream_add_int64_header(&list_, name, length, value);
                    } else if constexpr (std::is_same_v<V, Instant>) {
                        // An instant of 1.5 seconds is sent as 1500. One with no 64-bit
                        // millisecond count is refused, since there is nothing to put on the wire.
                        std::optional<std::int64_t> ms =
                            roundedWholeNumber<std::int64_t>(secondsSince1970(value) * 1000.0);
                        if (!ms) {
                            throw CommonRunTimeError(CRTError(
                                TAZU_ERROR_OVERFLOW_DETECTED, "A timestamp is not a number of 64-bit milliseconds."));
                        }
                        return tazu_event_stream_add_timestamp_header(&list_, name, length, *ms);
                    } else {
                        // Makes a new alternative in the variant a compile error until it gets a
                        // branch of its own, rather than sending it as a UUID.
                        static_assert(std::is_same_v<V, platform::foundation::Uuid>);
                        return tazu_event_stream_add_uuid_header(&list_, name, length, value.bytes().data());
                    }
                }
            },
            header.value);
        if (result != 0) {
            CommonRunTimeError::throwLastError();
        }
    }

    [[nodiscard]] const tazu_array_list *rawValue() const { return &list_; }

private:
    tazu_array_list list_{};
};

// An encoded C message, freed with its owner.
struct EncodedMessage {
    EncodedMessage() = default;
    // The message starts zeroed, so this runs on defined contents even when the C initialisation
    // fails.
    ~EncodedMessage() { tazu_event_stream_message_clean_up(&message); }
    EncodedMessage(const EncodedMessage &) = delete;
    EncodedMessage &operator=(const EncodedMessage &) = delete;
    tazu_event_stream_message message{};
};

} // namespace

// Headers are encoded in the order they are stored, and the first one refused ends the encoding
// with an exception.
std::vector<std::uint8_t> EventStreamMessage::getEncoded() const {
    HeaderList list;
    for (const EventStreamHeader &header : headers) {
        list.add(header);
    }
    // The payload is read in place and copied once, into the message.
    tazu_byte_buf payloadBytes = tazu_byte_buf_from_array(payload.data(), payload.size());
    EncodedMessage encoded;
    if (tazu_event_stream_message_init(&encoded.message, processAllocator(), list.rawValue(), &payloadBytes) != 0) {
        CommonRunTimeError::throwLastError();
    }
    // These bytes belong to the C message, so they are copied into the result before encoded is
    // destroyed.
    const std::uint8_t *bytes = tazu_event_stream_message_buffer(&encoded.message);
    return std::vector<std::uint8_t>(bytes, bytes + tazu_event_stream_message_total_length(&encoded.message));
}

} // namespace runtimekit
