/*
 * Checks the binary event-stream message format from both sides: messages built from header lists
 * and payloads, and bytes parsed back into them. A message is a 12-byte prelude (total length,
 * headers length, CRC-32 of those eight bytes), a header block, a payload and a four-byte CRC over
 * all that precedes it, so the smallest is 16 bytes. The earlier tests pin exact bytes, limits and
 * error codes with hand-made frames. The last two exchange 61 messages in each direction with a
 * small Python codec, so an encoding mistake cannot hide behind a matching decoding mistake.
 * Refusals are judged by the return value and, in most tests, by tazu_last_error().
 */
#include "event_stream_test_support.h"

#include <tazu/checksums/crc.h>
#include <tazu/event-stream/event_stream.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace {

using eventstreamtest::alloc;
using eventstreamtest::be32;
using eventstreamtest::cur;
using eventstreamtest::EventStreamLibrary;
using eventstreamtest::frame;
using eventstreamtest::Headers;
using eventstreamtest::Message;
using eventstreamtest::wireHeader;
using eventstreamtest::zcrc;

// Adds nothing to its base; it gives these tests a suite name of their own over the shared library
// fixture.
class EventStreamFormat : public EventStreamLibrary {};

TEST_F(EventStreamFormat, RegistersItsErrorTableFromTheFirstCodeOfItsBlockAndDropsItAtCleanUp) {
    // Codes are pinned as numbers as well as by name: the block starts at 0x1000 and 0x100B lies
    // eleven further on. Inserting a code in between would shift the later ones and fail here.
    EXPECT_EQ(TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH, 0x1000);
    EXPECT_STREQ(
        tazu_error_debug_str(TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH),
        "libtazu-c-event-stream: TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH, Buffer length mismatch");
    EXPECT_STREQ(
        tazu_error_str(TAZU_ERROR_EVENT_STREAM_RPC_STREAM_CLOSED), "event stream rpc connection stream is closed.");
    EXPECT_EQ(TAZU_ERROR_EVENT_STREAM_RPC_STREAM_NOT_ACTIVATED, 0x100B);
    EXPECT_STREQ(
        tazu_error_name(TAZU_ERROR_EVENT_STREAM_RPC_STREAM_NOT_ACTIVATED),
        "TAZU_ERROR_EVENT_STREAM_RPC_STREAM_NOT_ACTIVATED");
    EXPECT_STREQ(tazu_log_subject_name(0x1003), "event-stream-rpc-client");
    // Only the registered table goes away. The code itself is a compile-time constant, so it can
    // still be looked up, and the lookup then falls back to the generic text.
    tazu_event_stream_library_clean_up();
    EXPECT_STREQ(tazu_error_str(TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH), "Unknown Error Code");
    // Registers the tables again so that whatever runs after this body finds the library as the
    // fixture had set it up.
    tazu_event_stream_library_init(alloc());
}

// The CRC is the catalogue's CRC-32, continued across the prelude, with zlib as the oracle.
TEST_F(EventStreamFormat, ChecksumsAreZlibsCrc32OverThePreludeAndOverEverythingButTheTrailer) {
    // 0xCBF43926 is the published check value of CRC-32 for these nine digits. Testing both the
    // library and the zlib helper against it shows that the oracle computes the same variant
    // before the comparisons below lean on it.
    EXPECT_EQ(tazu_checksums_crc32(reinterpret_cast<const uint8_t *>("123456789"), 9, 0), 0xCBF43926u);
    EXPECT_EQ(zcrc("123456789"), 0xCBF43926u);

    Headers headers;
    ASSERT_EQ(tazu_event_stream_add_string_header_by_cursor(&headers.list, cur("event"), cur("chunk")), 0);
    std::string payload = "123456789";
    tazu_byte_buf body = tazu_byte_buf_from_array(payload.data(), payload.size());
    Message message;
    ASSERT_EQ(tazu_event_stream_message_init(&message.m, alloc(), &headers.list, &body), 0);
    std::string bytes = message.bytes();
    // The prelude CRC covers the two length fields only, bytes 0 to 7. The message CRC runs from
    // byte 0 to the end of the payload, so it takes in the prelude CRC at bytes 8 to 11 as well.
    EXPECT_EQ(tazu_event_stream_message_prelude_crc(&message.m), zcrc(bytes.substr(0, 8)));
    EXPECT_EQ(tazu_event_stream_message_message_crc(&message.m), zcrc(bytes.substr(0, bytes.size() - 4)));
    // Reads the trailer from the raw bytes, not through the accessor, which pins its place and its
    // big-endian order.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), be32(zcrc(bytes.substr(0, bytes.size() - 4))));
}

TEST_F(EventStreamFormat, EncodesTheSmallestMessagesByteForByte) {
    // Each case adds one header, or none, and gives the block it must encode to: a name length
    // byte, the name, a type byte, then the value. The blocks hold zero bytes, so the strings are
    // built with explicit lengths. The boolean literal is split because the letter a is a hex
    // digit and would otherwise be swallowed by the \x01 escape.
    struct Case {
        const char *name;
        void (*add)(tazu_array_list *);
        std::string headerBlock;
    } cases[] = {
        {"no headers", [](tazu_array_list *) {}, ""},
        {"boolean true carries no value bytes",
         [](tazu_array_list *h) { ASSERT_EQ(tazu_event_stream_add_bool_header(h, "a", 1, 1), 0); },
         std::string(
             "\x01"
             "a\x00",
             3)},
        {"int32 1 is big-endian",
         [](tazu_array_list *h) { ASSERT_EQ(tazu_event_stream_add_int32_header(h, "n", 1, 1), 0); },
         std::string("\x01n\x04\x00\x00\x00\x01", 7)},
        {"string with its two-byte length",
         [](tazu_array_list *h) { ASSERT_EQ(tazu_event_stream_add_string_header(h, "s", 1, "xy", 2, 0), 0); },
         std::string("\x01s\x07\x00\x02xy", 7)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Headers headers;
        c.add(&headers.list);
        Message message;
        ASSERT_EQ(tazu_event_stream_message_init(&message.m, alloc(), &headers.list, nullptr), 0);
        // frame() wraps the expected block with lengths and checksums, so the whole message is
        // compared and not just the headers. The int32 case, for example, has a 7-byte block and a
        // total of 16 + 7 = 23.
        EXPECT_EQ(message.bytes(), frame(c.headerBlock, ""));
        EXPECT_EQ(tazu_event_stream_message_total_length(&message.m), 16 + c.headerBlock.size());
        EXPECT_EQ(tazu_event_stream_message_payload_len(&message.m), 0u);
    }
    // A null header list and a null payload are both accepted and mean empty, leaving the 12-byte
    // prelude and the 4-byte trailer.
    Message empty;
    ASSERT_EQ(tazu_event_stream_message_init(&empty.m, alloc(), nullptr, nullptr), 0);
    EXPECT_EQ(empty.bytes().size(), 16u);

    Headers headers;
    ASSERT_EQ(tazu_event_stream_add_int32_header(&headers.list, "n", 1, 1), 0);
    EXPECT_EQ(tazu_event_stream_header_value_as_int32(headers.at(0)), 1);
}

// Names may be up to 127 bytes and string or byte-buffer values up to 32767. Each limit is tried
// at its last accepted length and one byte beyond, with the other field kept short so that only
// one limit is in play.
TEST_F(EventStreamFormat, AddFunctionsRefuseNamesAndValuesPastTheirLimits) {
    std::string name127(127, 'n');
    std::string name128(128, 'n');
    std::string value32767(32767, 'v');
    std::string value32768(32768, 'v');
    struct Case {
        const char *name;
        std::string headerName;
        std::string value;
        bool ok;
    } cases[] = {
        {"127-byte name", name127, "v", true},
        {"128-byte name", name128, "v", false},
        {"32767-byte string", "s", value32767, true},
        {"32768-byte string", "s", value32768, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Headers headers;
        int string_rc = tazu_event_stream_add_string_header_by_cursor(&headers.list, cur(c.headerName), cur(c.value));
        int buf_rc = tazu_event_stream_add_byte_buf_header_by_cursor(&headers.list, cur(c.headerName), cur(c.value));
        EXPECT_EQ(string_rc, c.ok ? 0 : -1);
        EXPECT_EQ(buf_rc, c.ok ? 0 : -1);
        // Both add functions work on the same list: two entries when they succeed, and none when
        // they fail, since a refused header must not leave a partial entry behind.
        EXPECT_EQ(headers.size(), c.ok ? 2u : 0u);
        if (!c.ok) {
            EXPECT_EQ(tazu_last_error(), TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN);
        }
    }
    Headers headers;
    EXPECT_EQ(tazu_event_stream_add_int32_header_by_cursor(&headers.list, cur(name128), 1), -1);
    // A UUID value must be exactly 16 bytes; this text has 15. The size below confirms that
    // neither refused call appended anything.
    EXPECT_EQ(tazu_event_stream_add_uuid_header_by_cursor(&headers.list, cur("u"), cur("fifteen bytes..")), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN);
    EXPECT_EQ(headers.size(), 0u);
}

TEST_F(EventStreamFormat, CopiedValuesOutliveTheCallersBytesAndReferencedOnesDoNot) {
    std::string caller = "original";
    Headers headers;
    // The last argument selects ownership: 1 makes the list keep its own copy of the value, 0
    // stores a reference to the caller's bytes.
    ASSERT_EQ(tazu_event_stream_add_string_header(&headers.list, "c", 1, caller.data(), 8, 1), 0);
    ASSERT_EQ(tazu_event_stream_add_string_header(&headers.list, "r", 1, caller.data(), 8, 0), 0);
    // The record is copied out first because at(1) points into the list, and appending to that
    // same list may move its storage.
    tazu_event_stream_header_value_pair record = *headers.at(1);
    ASSERT_EQ(tazu_event_stream_add_header(&headers.list, &record), 0);
    // The replacement has the same eight-byte length, so the string is overwritten in place. Its
    // storage does not move, and the referenced header still points at valid memory that now reads
    // differently.
    caller.replace(0, 8, "CHANGED!");
    auto text = [&](size_t i) {
        tazu_byte_buf v = tazu_event_stream_header_value_as_string(headers.at(i));
        return std::string(reinterpret_cast<char *>(v.buffer), v.len);
    };
    EXPECT_EQ(text(0), "original");
    EXPECT_EQ(text(1), "CHANGED!");
    // tazu_event_stream_add_header copies byte buffers and strings, so the copy was taken before the change.
    EXPECT_EQ(text(2), "original");
    // The appended record came from a referenced header, yet the new entry owns its value:
    // ownership is decided by the add call and not carried over from the source.
    EXPECT_TRUE(headers.at(2)->value_owned);
}

TEST_F(EventStreamFormat, ParsingChecksLengthsAndChecksumsInOrder) {
    // wireHeader("a", 0) is 3 bytes and the payload 4, so this message is 16 + 3 + 4 = 23 bytes
    // long.
    std::string good = frame(wireHeader("a", 0), "body");
    // A total of 21 leaves 21 - 16 = 5 bytes for headers and payload together, while the length
    // field claims 6. The two checks before this one must pass for the headers-length error to be
    // reached.
    std::string headersPastTotal = frame(21, 6, std::string(5, 'x'));
    // Each case expects one particular error, so a reordering of the checks shows up as a
    // different code even though the buffer is still refused. In the short and broken case the
    // field says 40 but only 20 bytes are there, and the length error has to win.
    struct Case {
        const char *name;
        std::string bytes;
        int error;
    } cases[] = {
        {"15 bytes", good.substr(0, 15), TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH},
        {"total length differs from the buffer", good + "x", TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH},
        // The length is checked before the checksums: a short buffer with a broken prelude is still a length error.
        {"short and broken",
         frame(40, 0, std::string(4, 'p'), "prelude"),
         TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH},
        {"total above the maximum",
         frame(0x1800001, 0, "") + std::string(0x1800001 - 16, '\0'),
         TAZU_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED},
        {"prelude checksum", frame(20, 0, "body", "prelude"), TAZU_ERROR_EVENT_STREAM_PRELUDE_CHECKSUM_FAILURE},
        {"message checksum", frame(20, 0, "body", "message"), TAZU_ERROR_EVENT_STREAM_MESSAGE_CHECKSUM_FAILURE},
        {"headers length past total - 16", headersPastTotal, TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN},
    };
    // The oversized case's length field has to match its buffer.
    std::string &oversized = cases[3].bytes;
    // Rewrites the 12-byte prelude whole: total length, a headers length of zero, and a CRC
    // computed over exactly those eight bytes. With length and prelude checksum both consistent,
    // what remains wrong is the size itself.
    oversized.replace(0, 12, be32(0x1800001) + be32(0) + be32(zcrc(be32(0x1800001) + be32(0))));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tazu_byte_buf buf = tazu_byte_buf_from_array(c.bytes.data(), c.bytes.size());
        Message message;
        EXPECT_EQ(tazu_event_stream_message_from_buffer(&message.m, alloc(), &buf), -1);
        EXPECT_EQ(tazu_last_error(), c.error);
        // A failed parse leaves no buffer in the message, whether it would have borrowed the
        // caller's bytes or copied them.
        EXPECT_EQ(message.m.message_buffer.buffer, nullptr);
        Message copy;
        EXPECT_EQ(tazu_event_stream_message_from_buffer_copy(&copy.m, alloc(), &buf), -1);
        EXPECT_EQ(copy.m.message_buffer.buffer, nullptr);
    }

    tazu_byte_buf buf = tazu_byte_buf_from_array(good.data(), good.size());
    Message view;
    Message copy;
    ASSERT_EQ(tazu_event_stream_message_from_buffer(&view.m, alloc(), &buf), 0);
    ASSERT_EQ(tazu_event_stream_message_from_buffer_copy(&copy.m, alloc(), &buf), 0);
    // Parsing in place borrows: the message points straight at the caller's bytes, so those must
    // stay alive and unchanged as long as the message is used. The copying variant has a buffer of
    // its own with the same contents.
    EXPECT_EQ(tazu_event_stream_message_buffer(&view.m), reinterpret_cast<const uint8_t *>(good.data()));
    EXPECT_NE(tazu_event_stream_message_buffer(&copy.m), reinterpret_cast<const uint8_t *>(good.data()));
    EXPECT_EQ(copy.bytes(), good);
    // The payload is followed directly by the checksum and has no terminator, so its length has to
    // be given.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(tazu_event_stream_message_payload(&copy.m)), 4), "body");
}

TEST_F(EventStreamFormat, HeaderBlocksThatRunPastTheirEndOrNameAnUnknownTypeFail) {
    // headersBefore is the number of entries left in the list after the failure: headers decoded
    // ahead of the bad one stay there. In the type 10 case that is 1, since "a" was read and "b"
    // after the unknown type must not be. The over-limit name and string cases supply all the
    // bytes they announce, so the limit is what fails and not a lack of data.
    struct Case {
        const char *name;
        std::string block;
        int error;
        size_t headersBefore;
    } cases[] = {
        {"ends inside an int32 value",
         wireHeader("a", 4, std::string("\0\0", 2)),
         TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH,
         0},
        {"ends inside a string value",
         wireHeader("a", 0) + wireHeader(
                                  "s",
                                  7,
                                  std::string(
                                      "\0\x05"
                                      "abc",
                                      5)),
         TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH,
         1},
        {"ends inside a name",
         std::string(
             "\x05"
             "ab",
             3),
         TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH,
         0},
        {"ends before the type",
         std::string(
             "\x01"
             "a",
             2),
         TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH,
         0},
        {"name length of 128",
         std::string("\x80", 1) + std::string(128, 'n') + std::string(1, '\0'),
         TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN,
         0},
        {"string length of 32768",
         wireHeader("s", 7, std::string("\x80\x00", 2)) + std::string(32768, 'v'),
         TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN,
         0},
        // A type of 10 has no known size: what follows it cannot be told apart from its value, so nothing after it
        // may be read as headers.
        {"type code 10",
         wireHeader("a", 1) + wireHeader("x", 10) + wireHeader("b", 0),
         TAZU_ERROR_EVENT_STREAM_MESSAGE_UNKNOWN_HEADER_TYPE,
         1},
        {"type code 255", wireHeader("x", 255, "garbage"), TAZU_ERROR_EVENT_STREAM_MESSAGE_UNKNOWN_HEADER_TYPE, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Headers headers;
        EXPECT_EQ(
            tazu_event_stream_read_headers_from_buffer(
                &headers.list, reinterpret_cast<const uint8_t *>(c.block.data()), c.block.size()),
            -1);
        EXPECT_EQ(tazu_last_error(), c.error);
        EXPECT_EQ(headers.size(), c.headersBefore);

        // The same block inside a well-formed message parses as a message, and its headers fail the same way.
        std::string bytes = frame(c.block, "");
        // Message parsing checks lengths and checksums but does not look inside the header block.
        // A caller therefore learns of a malformed block only when it asks for the headers, and
        // has to check that call too.
        tazu_byte_buf buf = tazu_byte_buf_from_array(bytes.data(), bytes.size());
        Message message;
        ASSERT_EQ(tazu_event_stream_message_from_buffer(&message.m, alloc(), &buf), 0);
        Headers again;
        EXPECT_EQ(tazu_event_stream_message_headers(&message.m, &again.list), -1);
        EXPECT_EQ(tazu_last_error(), c.error);
    }
    Headers headers;
    // The pointer is null, so the length has to be refused before a single byte is read.
    EXPECT_EQ(tazu_event_stream_read_headers_from_buffer(&headers.list, nullptr, 0x1800001), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED);
}

TEST_F(EventStreamFormat, WritersRefuseARecordTheyCannotEncode) {
    // spoil damages a record that was added properly, which is how a test gets past the checks in
    // the add functions and reaches those in the writers.
    struct Case {
        const char *name;
        void (*spoil)(tazu_event_stream_header_value_pair *);
        int error;
    } cases[] = {
        {"type code 10",
         [](tazu_event_stream_header_value_pair *h) {
             h->header_value_type = static_cast<tazu_event_stream_header_value_type>(10);
         },
         TAZU_ERROR_EVENT_STREAM_MESSAGE_UNKNOWN_HEADER_TYPE},
        {"name longer than its field",
         [](tazu_event_stream_header_value_pair *h) { h->header_name_len = 200; },
         TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN},
        {"int32 claiming 16 value bytes",
         [](tazu_event_stream_header_value_pair *h) { h->header_value_len = 16; },
         TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Headers headers;
        ASSERT_EQ(tazu_event_stream_add_int32_header(&headers.list, "ok", 2, 7), 0);
        ASSERT_EQ(tazu_event_stream_add_int32_header(&headers.list, "bad", 3, 7), 0);
        // The damaged record is the second one, so the writers must check beyond the first header
        // and give up on the whole list, although "ok" could be encoded.
        c.spoil(headers.at(1));
        Message message;
        EXPECT_EQ(tazu_event_stream_message_init(&message.m, alloc(), &headers.list, nullptr), -1);
        EXPECT_EQ(tazu_last_error(), c.error);
        EXPECT_EQ(message.m.message_buffer.buffer, nullptr);
        // The buffer gets the size the library itself computes for the damaged list. The plain
        // writer reports a refusal as a length of 0, not as -1.
        std::vector<uint8_t> storage(tazu_event_stream_compute_headers_required_buffer_len(&headers.list));
        EXPECT_EQ(tazu_event_stream_write_headers_to_buffer(&headers.list, storage.data()), 0u);
    }

    Headers headers;
    // This header needs 1 + 4 + 1 + 2 + 5 = 13 bytes: name length, name, type, value length and
    // value. The buffer below has room for 8, so the bounds-checked writer must refuse it.
    ASSERT_EQ(tazu_event_stream_add_string_header_by_cursor(&headers.list, cur("name"), cur("value")), 0);
    uint8_t small[8];
    tazu_byte_buf buf = tazu_byte_buf_from_empty_array(small, sizeof small);
    EXPECT_EQ(tazu_event_stream_write_headers_to_buffer_safe(&headers.list, &buf), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_EVENT_STREAM_INSUFFICIENT_BUFFER_LEN);
}

TEST_F(EventStreamFormat, BuildsMessagesUpToTheMaximumTotalAndNoFurther) {
    Headers headers;
    ASSERT_EQ(tazu_event_stream_add_int32_header(&headers.list, "n", 1, 1), 0);
    size_t headersLen = tazu_event_stream_compute_headers_required_buffer_len(&headers.list);
    // The maximum total is 0x1800000, or 25165824 bytes. The int32 header takes 1 + 1 + 1 + 4 = 7,
    // which leaves 25165824 - 16 - 7 = 25165801 for the payload.
    std::string payload(0x1800000 - 16 - headersLen, 'p');
    tazu_byte_buf body = tazu_byte_buf_from_array(payload.data(), payload.size());
    Message largest;
    ASSERT_EQ(tazu_event_stream_message_init(&largest.m, alloc(), &headers.list, &body), 0);
    EXPECT_EQ(tazu_event_stream_message_total_length(&largest.m), 0x1800000u);
    // Copies only the buffer descriptor, not the bytes, so the view parses the memory held by
    // largest. As view is declared later, it is destroyed first.
    tazu_byte_buf parsed = largest.m.message_buffer;
    Message view;
    EXPECT_EQ(tazu_event_stream_message_from_buffer(&view.m, alloc(), &parsed), 0);

    // Claims one payload byte more than before, which moves the total to 0x1800001 with nothing
    // else changed.
    body.len += 1;
    Message tooLarge;
    EXPECT_EQ(tazu_event_stream_message_init(&tooLarge.m, alloc(), &headers.list, &body), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED);

    // A length whose 32-bit total would wrap is an overflow, not a small message.
    tazu_byte_buf wrapping = tazu_byte_buf_from_array(payload.data(), SIZE_MAX - 8);
    EXPECT_EQ(tazu_event_stream_message_init(&tooLarge.m, alloc(), &headers.list, &wrapping), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_OVERFLOW_DETECTED);
}

TEST_F(EventStreamFormat, DebugPrinterWritesEveryHeaderTypeAndTheBase64Payload) {
    const uint8_t uuid[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const uint8_t bytes[3] = {1, 2, 0xff};
    Headers headers;
    // Headers go in by ascending type code, 0 to 9. A boolean has no value bytes: true and false
    // are two separate types. Negative numbers and a value beyond 32 bits show that signs and
    // widths survive the printing.
    ASSERT_EQ(tazu_event_stream_add_bool_header(&headers.list, "t", 1, 1), 0);
    ASSERT_EQ(tazu_event_stream_add_bool_header(&headers.list, "f", 1, 0), 0);
    ASSERT_EQ(tazu_event_stream_add_byte_header(&headers.list, "b", 1, -2), 0);
    ASSERT_EQ(tazu_event_stream_add_int16_header(&headers.list, "s", 1, -300), 0);
    ASSERT_EQ(tazu_event_stream_add_int32_header(&headers.list, "i", 1, 70000), 0);
    ASSERT_EQ(tazu_event_stream_add_int64_header(&headers.list, "l", 1, -5000000000LL), 0);
    ASSERT_EQ(tazu_event_stream_add_bytebuf_header(&headers.list, "bb", 2, bytes, 3, 1), 0);
    ASSERT_EQ(tazu_event_stream_add_string_header(&headers.list, "st", 2, "hello", 5, 1), 0);
    ASSERT_EQ(tazu_event_stream_add_timestamp_header(&headers.list, "ts", 2, 1700000000000LL), 0);
    ASSERT_EQ(tazu_event_stream_add_uuid_header(&headers.list, "u", 1, uuid), 0);
    tazu_byte_buf payload = tazu_byte_buf_from_c_str("hi");
    Message message;
    ASSERT_EQ(tazu_event_stream_message_init(&message.m, alloc(), &headers.list, &payload), 0);

    char *text = nullptr;
    size_t textLen = 0;
    FILE *out = open_memstream(&text, &textLen);
    ASSERT_EQ(tazu_event_stream_message_to_debug_str(out, &message.m), 0);
    // open_memstream settles the pointer and the length only on a flush or close, so the stream is
    // closed before either is read. The buffer comes from malloc and must be freed by the caller,
    // hence the copy into a string first.
    std::fclose(out);
    std::string printed(text, textLen);
    std::free(text);

    std::string bytesOut = message.bytes();
    // The printer writes checksums as signed 32-bit numbers, so a CRC of 0x80000000 or more
    // appears negative.
    auto asInt = [](uint32_t v) { return std::to_string(static_cast<int32_t>(v)); };
    // The value is inserted as it stands; callers add the quotes for the base64 values themselves,
    // while numbers and booleans stay bare.
    auto header = [](const char *name, int type, const std::string &value) {
        return std::string("    {\n      \"name\": \"") + name + "\",\n      \"type\": " + std::to_string(type) +
               ",\n      \"value\": " + value + "\n    }";
    };
    // The ten headers encode to 3 + 3 + 4 + 5 + 7 + 11 + 9 + 11 + 12 + 19 = 84 bytes, and with the
    // two payload bytes the total is 16 + 84 + 2 = 102. Strings, byte buffers, UUIDs and the
    // payload are printed in base64: the bytes 01 02 ff become AQL/.
    std::string expected = "{\n  \"total_length\": 102,\n  \"headers_length\": 84,\n  \"prelude_crc\": " +
                           asInt(zcrc(bytesOut.substr(0, 8))) + ",\n  \"headers\": [" + header("t", 0, "true") + ",\n" +
                           header("f", 1, "false") + ",\n" + header("b", 2, "-2") + ",\n" + header("s", 3, "-300") +
                           ",\n" + header("i", 4, "70000") + ",\n" + header("l", 5, "-5000000000") + ",\n" +
                           header("bb", 6, "\"AQL/\"") + ",\n" + header("st", 7, "\"aGVsbG8=\"") + ",\n" +
                           header("ts", 8, "1700000000000") + ",\n" + header("u", 9, "\"AAECAwQFBgcICQoLDA0ODw==\"") +
                           "\n  ],\n  \"payload\": \"aGk=\",\n" +
                           "  \"message_crc\": " + asInt(zcrc(bytesOut.substr(0, bytesOut.size() - 4))) + "\n}\n";
    EXPECT_EQ(printed, expected);
}

// A short codec of our own in Python (struct, zlib.crc32) reads what we build and builds what we read.
const char *kPythonCodec = R"PY(import os, random, struct, sys, zlib

def describe(data):
    lines, pos, data = [], 0, memoryview(data)
    while pos < len(data):
        total, hlen, pcrc = struct.unpack_from('>III', data, pos)
        assert zlib.crc32(data[pos:pos + 8]) == pcrc, 'prelude crc'
        msg = data[pos:pos + total]
        assert len(msg) == total and 16 + hlen <= total, 'lengths'
        assert zlib.crc32(msg[:-4]) == struct.unpack('>I', msg[-4:])[0], 'message crc'
        block, i, headers = msg[12:12 + hlen], 0, []
        while i < len(block):
            n = block[i]; name = bytes(block[i + 1:i + 1 + n]).decode(); t = block[i + 1 + n]; i += 2 + n
            if t in (0, 1): v = 'true' if t == 0 else 'false'
            elif t in (6, 7):
                l = struct.unpack_from('>H', block, i)[0]; v = block[i + 2:i + 2 + l].hex(); i += 2 + l
            elif t == 9: v = block[i:i + 16].hex(); i += 16
            else:
                fmt = {2: '>b', 3: '>h', 4: '>i', 5: '>q', 8: '>q'}[t]
                v = str(struct.unpack_from(fmt, block, i)[0]); i += struct.calcsize(fmt)
            headers.append('%s:%d:%s' % (name, t, v))
        payload = msg[12 + hlen:-4]
        lines.append(';'.join(headers) + '|%d:%08x' % (len(payload), zlib.crc32(payload)))
        pos += total
    return lines

def encode(headers, payload):
    block = b''
    for name, t, value in headers:
        block += bytes([len(name)]) + name.encode() + bytes([t])
        if t in (6, 7): block += struct.pack('>H', len(value)) + value
        elif t == 9: block += value
        elif t > 1: block += struct.pack({2: '>b', 3: '>h', 4: '>i', 5: '>q', 8: '>q'}[t], value)
    prelude = struct.pack('>II', 16 + len(block) + len(payload), len(block))
    msg = prelude + struct.pack('>I', zlib.crc32(prelude)) + block + payload
    return msg + struct.pack('>I', zlib.crc32(msg))

def random_messages(rng):
    limits = {2: 7, 3: 15, 4: 31, 5: 63, 8: 63}
    out = []
    for k in range(60):
        headers = []
        for j in range(rng.randrange(0, 12)):
            name = ''.join(rng.choice('abcxyz:-_09') for _ in range(rng.randrange(1, 128)))
            t = rng.randrange(0, 10)
            if t in limits: value = rng.randrange(-2 ** limits[t], 2 ** limits[t])
            elif t in (6, 7): value = os.urandom(rng.choice([0, 1, 40, 32767]))
            elif t == 9: value = os.urandom(16)
            else: value = None
            headers.append((name, t, value))
        size = rng.choice([0, 0, 1, 100, 5000])
        out.append(encode(headers, os.urandom(size)))
    # The largest message there is: 0x1800000 bytes in all.
    headers = [('big', 4, 1)]
    out.append(encode(headers, os.urandom(0x1800000 - 16 - 9)))
    return out

mode, messages_path, description_path = sys.argv[1:4]
if mode == 'check':
    theirs = describe(open(messages_path, 'rb').read())
    ours = open(description_path).read().splitlines()
    for n, (a, b) in enumerate(zip(theirs, ours)):
        if a != b:
            print('message %d differs:\n python %s\n ours   %s' % (n, a[:300], b[:300])); sys.exit(1)
    if len(theirs) != len(ours):
        print('%d messages decoded, %d described' % (len(theirs), len(ours))); sys.exit(1)
else:
    data = b''.join(random_messages(random.Random(27)))
    open(messages_path, 'wb').write(data)
    open(description_path, 'w').write('\n'.join(describe(data)) + '\n')
)PY";

std::string randomName(std::mt19937 &rng) {
    // The array has 11 characters and a terminator, so sizeof is 12 and the last usable index is
    // 12 - 2 = 10. Lengths run from 1 to 127, the longest name a header accepts.
    static const char alphabet[] = "abcxyz:-_09";
    std::string name(std::uniform_int_distribution<size_t>(1, 127)(rng), 'a');
    for (auto &c : name)
        c = alphabet[std::uniform_int_distribution<size_t>(0, sizeof(alphabet) - 2)(rng)];
    return name;
}

std::string randomBytes(std::mt19937 &rng, size_t n) {
    std::string s(n, '\0');
    // Seeds a 64-bit xorshift generator from two draws. Setting the lowest bit keeps the state
    // from being zero, from which xorshift would never leave.
    uint64_t x = (static_cast<uint64_t>(rng()) << 32) | rng() | 1;
    for (size_t i = 0; i < n; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The last step may be a partial one: for 13 bytes it copies 8 and then 5. Without the
        // minimum it would write past the end of the string.
        std::memcpy(&s[i], &x, std::min<size_t>(8, n - i));
    }
    return s;
}

// Random headers of every type through the add functions.
void addRandomHeaders(std::mt19937 &rng, Headers &headers) {
    // The largest list this can produce is 11 strings with 127-byte names, 11 * (1 + 127 + 1 + 2 +
    // 32767) = 361878 bytes, far below the maximum total. The payload size computed for the
    // largest message therefore cannot go below zero.
    size_t count = std::uniform_int_distribution<size_t>(0, 11)(rng);
    for (size_t i = 0; i < count; ++i) {
        std::string name = randomName(rng);
        tazu_byte_cursor n = cur(name);
        int64_t v = static_cast<int64_t>((static_cast<uint64_t>(rng()) << 32) | rng());
        switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
            case 0:
            case 1:
                // An ASSERT in this helper leaves only the helper; the calling test records the
                // failure but carries on. Two of the ten draws lead here, matching the two boolean
                // type codes.
                ASSERT_EQ(tazu_event_stream_add_bool_header_by_cursor(&headers.list, n, (v & 1) != 0), 0);
                break;
            case 2:
                ASSERT_EQ(tazu_event_stream_add_byte_header_by_cursor(&headers.list, n, static_cast<int8_t>(v)), 0);
                break;
            case 3:
                ASSERT_EQ(tazu_event_stream_add_int16_header_by_cursor(&headers.list, n, static_cast<int16_t>(v)), 0);
                break;
            case 4:
                ASSERT_EQ(tazu_event_stream_add_int32_header_by_cursor(&headers.list, n, static_cast<int32_t>(v)), 0);
                break;
            case 5:
                ASSERT_EQ(tazu_event_stream_add_int64_header_by_cursor(&headers.list, n, v), 0);
                break;
            case 6:
                // The value string is a temporary that is gone after this statement, while the
                // header is encoded much later. The code thus depends on the by-cursor add
                // functions copying the value. Sizes here run from 0 to 63.
                ASSERT_EQ(
                    tazu_event_stream_add_byte_buf_header_by_cursor(&headers.list, n, cur(randomBytes(rng, v & 63))),
                    0);
                break;
            case 7:
                // An odd v gives the longest string allowed, 32767 bytes; an even one gives a
                // short even length from 0 to 30, including the empty string.
                ASSERT_EQ(
                    tazu_event_stream_add_string_header_by_cursor(
                        &headers.list, n, cur(randomBytes(rng, (v & 1) ? 32767 : (v & 31)))),
                    0);
                break;
            case 8:
                ASSERT_EQ(tazu_event_stream_add_timestamp_header_by_cursor(&headers.list, n, v), 0);
                break;
            default:
                ASSERT_EQ(tazu_event_stream_add_uuid_header_by_cursor(&headers.list, n, cur(randomBytes(rng, 16))), 0);
                break;
        }
    }
}

TEST_F(EventStreamFormat, PythonCodecReadsWhatWeBuild) {
    eventstreamtest::TempDir dir;
    // The fixed seed makes the headers and payloads repeatable, so a message number reported by
    // the Python side can be reproduced.
    std::mt19937 rng(27);
    std::ofstream messages(dir.file("ours.bin"), std::ios::binary);
    std::ofstream description(dir.file("ours.txt"));
    for (int k = 0; k < 61; ++k) {
        Headers headers;
        addRandomHeaders(rng, headers);
        size_t sizes[] = {0, 0, 1, 100, 5000};
        size_t size = sizes[rng() % 5];
        if (k == 60) {
            // The largest message: a payload that brings the total to exactly 0x1800000.
            size = 0x1800000 - 16 - tazu_event_stream_compute_headers_required_buffer_len(&headers.list);
        }
        std::string payload = randomBytes(rng, size);
        tazu_byte_buf body = tazu_byte_buf_from_array(payload.data(), payload.size());
        Message message;
        ASSERT_EQ(tazu_event_stream_message_init(&message.m, alloc(), &headers.list, &body), 0);
        messages << message.bytes();
        // One line per message: the headers as name:type:value joined by semicolons, then a bar,
        // the payload length and its CRC in hex. The text must match what describe() in the Python
        // script prints, character for character.
        description << eventstreamtest::describeMessage(message.m) << "\n";
    }
    // Both files must be closed before the script starts, or buffered data would not yet be on
    // disk for it to read.
    messages.close();
    description.close();
    std::string output;
    // In check mode the script decodes the binary file itself, compares line by line and then
    // compares the counts, since zip stops at the shorter list. A difference exits with 1, and the
    // printed reason becomes the failure message.
    EXPECT_EQ(
        eventstreamtest::runPython(
            dir, kPythonCodec, "check " + dir.file("ours.bin") + " " + dir.file("ours.txt"), &output),
        0)
        << output;
}

TEST_F(EventStreamFormat, WeReadWhatThePythonCodecBuilds) {
    eventstreamtest::TempDir dir;
    std::string output;
    // In make mode the script also runs its own decoder over what it built, so an inconsistent
    // message stops it with an assertion before anything is parsed here. Names, types and sizes
    // come from a fixed seed, but value and payload bytes come from os.urandom and differ between
    // runs.
    ASSERT_EQ(
        eventstreamtest::runPython(dir, kPythonCodec, "make " + dir.file("py.bin") + " " + dir.file("py.txt"), &output),
        0)
        << output;
    // Opening at the end lets tellg give the file size, after which the position goes back to the
    // start for the read.
    std::ifstream in(dir.file("py.bin"), std::ios::binary | std::ios::ate);
    std::string data(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    std::ifstream descriptions(dir.file("py.txt"));
    size_t pos = 0;
    int count = 0;
    std::string expected;
    while (pos < data.size()) {
        ASSERT_GE(data.size() - pos, 4u);
        // Messages lie back to back with no separator, so the big-endian total length is read
        // first to find where each one ends. The inner cast to uint8_t keeps bytes of 0x80 and
        // above from being sign-extended into the higher bits.
        uint32_t total = static_cast<uint32_t>(static_cast<uint8_t>(data[pos])) << 24 |
                         static_cast<uint32_t>(static_cast<uint8_t>(data[pos + 1])) << 16 |
                         static_cast<uint32_t>(static_cast<uint8_t>(data[pos + 2])) << 8 |
                         static_cast<uint32_t>(static_cast<uint8_t>(data[pos + 3]));
        // The buffer refers to a slice of data without copying it, so data must not change while
        // the message is in use.
        tazu_byte_buf buf = tazu_byte_buf_from_array(data.data() + pos, total);
        Message message;
        ASSERT_EQ(tazu_event_stream_message_from_buffer(&message.m, alloc(), &buf), 0) << "message " << count;
        ASSERT_TRUE(std::getline(descriptions, expected));
        EXPECT_EQ(eventstreamtest::describeMessage(message.m), expected) << "message " << count;

        // Rebuilt from its decoded headers and payload, the message has the same bytes.
        Headers headers;
        ASSERT_EQ(tazu_event_stream_message_headers(&message.m, &headers.list), 0);
        tazu_byte_buf payload = tazu_byte_buf_from_array(
            tazu_event_stream_message_payload(&message.m), tazu_event_stream_message_payload_len(&message.m));
        Message rebuilt;
        ASSERT_EQ(tazu_event_stream_message_init(&rebuilt.m, alloc(), &headers.list, &payload), 0);
        // Compared inside EXPECT_TRUE so that a mismatch does not print both strings, which for
        // the last message are 24 MiB each.
        EXPECT_TRUE(rebuilt.bytes() == std::string(data.data() + pos, total)) << "message " << count;
        // The parse above succeeded, so total is at least 16 and the loop always moves forward.
        pos += total;
        ++count;
    }
    // The script makes 60 random messages and one of the maximum size. The count guards against an
    // empty or short file, which the loop alone would accept.
    EXPECT_EQ(count, 61);
}

} // namespace
