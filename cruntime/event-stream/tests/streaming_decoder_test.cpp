/*
 * Feeds framed messages to the streaming event-stream decoder in different chunkings and compares
 * what its callbacks report. Decode pumps its chunks inside its constructor, so a test that holds
 * one already has the outcome: the last pump's result, the error code and the Recorder. The
 * callbacks reach that Recorder through user_data and turn what they get into text events, so two
 * runs compare as two vectors. Payload segments are joined until another event flushes them, which
 * keeps events independent of how the input was cut; the flags keep what joining hides, such as
 * final markers, copies and views outside the fed bytes.
 */
#include "event_stream_test_support.h"

#include <tazu/event-stream/streaming_decoder.h>

#include <functional>
#include <optional>
#include <regex>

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

// What a decoder reported, with consecutive payload segments of one message joined.
struct Recorder {
    // Texts in callback order, for example "prelude 26 3", "header a:0:true", "payload payload"
    // and "complete " with eight hex digits. Tests compare these literally, so a change of format
    // changes the expectations too.
    std::vector<std::string> events;
    // Payload bytes received since the last flush; they become a single event however many
    // segments brought them.
    std::string pendingPayload;
    size_t segments = 0;
    size_t largestSegment = 0;
    bool awaitingFinal = false; // a segment without the final flag came last
    bool flagViolation = false; // a final segment was followed by more payload, or a non-final one by something else
    bool ownedValue = false;    // some header value arrived as an owned copy
    bool viewOutsideInput = false;
    // The chunk being pumped, against which payload and header views are range-checked. Null
    // switches those two checks off, while onBlock counts a block that arrives with no input set
    // as outside it.
    const std::string *input = nullptr;
    std::string errorText;
    // With payload rooms: one per message asked for, each the length asked; segments must lie in the last one, in
    // order.
    bool giveRooms = false;
    std::vector<std::string> rooms;
    // Offset in the last room at which the next segment has to start; room() sets it back to 0 for
    // each new room.
    size_t roomFilled = 0;
    bool segmentOutsideRoom = false;
    // With a header block receiver: whether it takes the blocks; each one taken is an event of its bytes.
    bool takeBlocks = false;

    // Closes the joined payload before another event is recorded, so a payload stands before its
    // completion or error. Finding awaitingFinal still set means that the last segment was not
    // marked final although something else followed. An empty payload leaves no event.
    void flush() {
        if (awaitingFinal)
            flagViolation = true;
        awaitingFinal = false;
        if (!pendingPayload.empty())
            events.push_back("payload " + pendingPayload);
        pendingPayload.clear();
    }

    static Recorder *self(void *ud) { return static_cast<Recorder *>(ud); }
    static void onPayload(tazu_event_stream_streaming_decoder *, tazu_byte_buf *payload, int8_t final, void *ud) {
        Recorder *r = self(ud);
        // Pending bytes with awaitingFinal off mean that the previous segment was the final one
        // and nothing has flushed since, so this segment comes after the end of its payload.
        if (!r->awaitingFinal && !r->pendingPayload.empty())
            r->flagViolation = true;
        r->pendingPayload.append(reinterpret_cast<const char *>(payload->buffer), payload->len);
        if (r->giveRooms) {
            const auto *at = reinterpret_cast<const char *>(payload->buffer);
            // The address has to equal the room's start plus what earlier segments filled. With a
            // 7-byte room and one-byte segments, the third must point at offset 2; a gap, a repeat
            // or a view of the input sets the flag.
            if (r->rooms.empty() || at != r->rooms.back().data() + r->roomFilled) {
                r->segmentOutsideRoom = true;
            }
            r->roomFilled += payload->len;
        } else if (r->input != nullptr) {
            const auto *at = reinterpret_cast<const char *>(payload->buffer);
            if (at < r->input->data() || at + payload->len > r->input->data() + r->input->size())
                r->viewOutsideInput = true;
        }
        r->segments++;
        r->largestSegment = std::max(r->largestSegment, payload->len);
        r->awaitingFinal = !final;
    }
    static void onPrelude(tazu_event_stream_streaming_decoder *, tazu_event_stream_message_prelude *p, void *ud) {
        Recorder *r = self(ud);
        r->flush();
        r->events.push_back("prelude " + std::to_string(p->total_len) + " " + std::to_string(p->headers_len));
    }
    static void onHeader(
        tazu_event_stream_streaming_decoder *,
        tazu_event_stream_message_prelude *,
        tazu_event_stream_header_value_pair *h,
        void *ud) {
        Recorder *r = self(ud);
        r->flush();
        r->events.push_back("header " + eventstreamtest::describeHeader(h));
        bool variable = h->header_value_type == TAZU_EVENT_STREAM_HEADER_STRING ||
                        h->header_value_type == TAZU_EVENT_STREAM_HEADER_BYTE_BUF;
        if (variable && h->value_owned)
            r->ownedValue = true;
        // Fixed-size values are skipped because they are not held through the variable-length
        // pointer. Empty ones are skipped too, as no byte of theirs has to lie in the chunk.
        if (variable && !h->value_owned && h->header_value_len > 0 && r->input != nullptr) {
            const char *p = reinterpret_cast<const char *>(h->header_value.variable_len_val);
            if (p < r->input->data() || p + h->header_value_len > r->input->data() + r->input->size())
                r->viewOutsideInput = true;
        }
    }
    static bool onBlock(
        tazu_event_stream_streaming_decoder *,
        tazu_event_stream_message_prelude *,
        const tazu_byte_buf *block,
        void *ud) {
        Recorder *r = self(ud);
        const auto *at = reinterpret_cast<const char *>(block->buffer);
        // The range is checked whether or not the block is then taken. A declined block leaves no
        // event, which lets a declining run be compared directly with one that has no receiver.
        if (r->input == nullptr || at < r->input->data() || at + block->len > r->input->data() + r->input->size())
            r->viewOutsideInput = true;
        if (r->takeBlocks) {
            r->flush();
            r->events.push_back("block " + eventstreamtest::hex(block->buffer, block->len));
        }
        return r->takeBlocks;
    }
    static uint8_t *room(tazu_event_stream_streaming_decoder *, size_t length, void *ud) {
        Recorder *r = self(ud);
        // The request is recorded before the choice to give or decline, so both kinds of run show
        // when, and for what length, the decoder asked.
        r->events.push_back("room " + std::to_string(length));
        if (!r->giveRooms) {
            return nullptr;
        }
        // The returned pointer leads into this string, and a short string may keep its characters
        // inside the string object itself. Growing the vector past its reserved capacity would
        // move the object and leave the decoder writing to a stale address.
        r->rooms.emplace_back(length, '\0');
        r->roomFilled = 0;
        return reinterpret_cast<uint8_t *>(r->rooms.back().data());
    }
    static void onComplete(tazu_event_stream_streaming_decoder *, uint32_t crc, void *ud) {
        Recorder *r = self(ud);
        r->flush();
        char text[32];
        std::snprintf(text, sizeof text, "complete %08x", crc);
        r->events.push_back(text);
    }
    static void onError(
        tazu_event_stream_streaming_decoder *,
        tazu_event_stream_message_prelude *,
        int code,
        const char *message,
        void *ud) {
        Recorder *r = self(ud);
        r->flush();
        r->events.push_back("error " + std::to_string(code));
        r->errorText = message;
    }
};

// A decoder wired to a recorder; |chunks| are fed one pump each, stopping at the first failure.
struct Decode {
    // The decoder's user_data points at this member, so a Decode has to stay where it was built: a
    // copy would still report into the original's recorder, and both destructors would clean up
    // the same decoder state.
    Recorder recorder;
    tazu_event_stream_streaming_decoder decoder{};
    int result = 0;
    int error = 0;
    // Kept as a member so that the fed bytes live as long as the decoder that was given views of
    // them.
    std::vector<std::string> chunks;

    // |rooms|: with a payload destination that gives room (true) or declines (false); none without. |blocks|: with a
    // header block receiver that takes (true) or declines (false) the blocks; none without.
    explicit Decode(
        std::vector<std::string> pieces,
        std::optional<bool> rooms = std::nullopt,
        std::optional<bool> blocks = std::nullopt)
        : chunks(std::move(pieces)) {
        tazu_event_stream_streaming_decoder_options options{};
        if (blocks) {
            options.on_header_block = Recorder::onBlock;
            recorder.takeBlocks = *blocks;
        }
        if (rooms) {
            options.payload_destination = Recorder::room;
            recorder.giveRooms = *rooms;
            // The rooms stay where they are while the decoder fills them.
            recorder.rooms.reserve(8);
        }
        options.on_payload_segment = Recorder::onPayload;
        options.on_prelude = Recorder::onPrelude;
        options.on_header = Recorder::onHeader;
        options.on_complete = Recorder::onComplete;
        options.on_error = Recorder::onError;
        options.user_data = &recorder;
        tazu_event_stream_streaming_decoder_init_from_options(&decoder, alloc(), &options);
        for (const auto &chunk : chunks) {
            recorder.input = &chunk;
            tazu_byte_buf data = tazu_byte_buf_from_array(chunk.data(), chunk.size());
            result = tazu_event_stream_streaming_decoder_pump(&decoder, &data);
            if (result != 0) {
                // Read straight after the failing pump, before another call can replace it; it
                // stays 0 when the chunks all succeed.
                error = tazu_last_error();
                break;
            }
        }
        // Tests may pump the decoder again with a buffer of their own, which lies outside these
        // chunks, so the range checks on payloads and header values end here.
        recorder.input = nullptr;
        // Input that stops inside a payload has no later callback to flush it. The bytes gathered
        // so far become an event here, and a missing final segment is flagged.
        recorder.flush();
    }
    ~Decode() { tazu_event_stream_streaming_decoder_clean_up(&decoder); }
};

// Gives one single-character string per byte, zero bytes included, so an n-byte message takes n
// pumps. An empty input gives no chunks and hence no pump.
std::vector<std::string> bytewise(const std::string &s) {
    std::vector<std::string> out;
    for (char c : s)
        out.emplace_back(1, c);
    return out;
}

// Encodes a message with the library's own writer; |add| fills the header list and may leave it
// empty. The check is an EXPECT because GoogleTest's ASSERT macros need a function that returns
// void.
std::string build(const std::function<void(tazu_array_list *)> &add, const std::string &payload) {
    Headers headers;
    add(&headers.list);
    tazu_byte_buf body = tazu_byte_buf_from_array(payload.data(), payload.size());
    Message message;
    EXPECT_EQ(tazu_event_stream_message_init(&message.m, alloc(), &headers.list, &body), 0);
    return message.bytes();
}

class StreamingDecoder : public EventStreamLibrary {};

// The run fed in one chunk serves as the reference: feeding byte by byte and cutting at each inner
// position must give the same event list, including when a cut falls inside a length, a name, a
// value or a checksum.
TEST_F(StreamingDecoder, ReportsTheSameMessagesWholeByteByByteAndSplitAnywhere) {
    const uint8_t uuid[16] = {0xde, 0xad, 0xbe, 0xef, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string everyType = build(
        [&](tazu_array_list *h) {
            tazu_event_stream_add_bool_header(h, "t", 1, 1);
            tazu_event_stream_add_bool_header(h, "f", 1, 0);
            tazu_event_stream_add_byte_header(h, "b", 1, -7);
            tazu_event_stream_add_int16_header(h, "s", 1, -2);
            tazu_event_stream_add_int32_header(h, "i", 1, 123456789);
            tazu_event_stream_add_int64_header(h, "l", 1, -9000000000LL);
            // The explicit length of 3 matters, since the value begins with a zero byte and would
            // look empty as a C string.
            tazu_event_stream_add_bytebuf_header(
                h, "bytes", 5, reinterpret_cast<const uint8_t *>("\x00\x01\x02"), 3, 1);
            tazu_event_stream_add_string_header(h, ":event-type", 11, "a string value", 14, 1);
            tazu_event_stream_add_timestamp_header(h, "when", 4, 1700000000123LL);
            tazu_event_stream_add_uuid_header(h, "id", 2, uuid);
        },
        "the payload of the message");
    std::string headersOnly = build(
        [](tazu_array_list *h) {
            tazu_event_stream_add_int32_header(h, ":stream-id", 10, 3);
            tazu_event_stream_add_string_header(h, "operation", 9, "Op", 2, 1);
        },
        "");
    // An empty |events| means that no literal expectation is checked; the one-chunk run then only
    // serves as reference for the others.
    struct Case {
        const char *name;
        std::string bytes;
        std::vector<std::string> events;
    } cases[] = {
        {"no headers and no payload", frame("", ""), {"prelude 16 0", "complete " + std::string("")}},
        {"headers but no payload", headersOnly, {}},
        {"payload only", build([](tazu_array_list *) {}, "xyz"), {}},
        {"every header type", everyType, {}},
        {"empty name and empty string", frame(wireHeader("", 7, std::string("\0\0", 2)) + wireHeader("n", 0), "p"), {}},
        {"two messages back to back", headersOnly + everyType, {}},
    };
    // The expected events of the first case, in full.
    char crc[16];
    // An empty message is 16 bytes: 8 of lengths, 4 of prelude checksum and 4 of message checksum.
    // The last one covers the 12 bytes before it, prelude checksum included.
    std::snprintf(crc, sizeof crc, "%08x", zcrc(cases[0].bytes.substr(0, 12)));
    cases[0].events[1] += crc;
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        Decode whole({c.bytes});
        ASSERT_EQ(whole.result, 0) << tazu_error_name(whole.error);
        EXPECT_FALSE(whole.recorder.flagViolation);
        EXPECT_FALSE(whole.recorder.ownedValue) << "a value inside one chunk is a view of the caller's bytes";
        EXPECT_FALSE(whole.recorder.viewOutsideInput);
        if (!c.events.empty()) {
            EXPECT_EQ(whole.recorder.events, c.events);
        }

        Decode bytes(bytewise(c.bytes));
        ASSERT_EQ(bytes.result, 0);
        EXPECT_EQ(bytes.recorder.events, whole.recorder.events);
        EXPECT_FALSE(bytes.recorder.flagViolation);
        // A payload must be passed on as it comes in: with one byte per pump, a larger segment
        // would mean that the decoder had held bytes back to join them.
        EXPECT_LE(bytes.recorder.largestSegment, 1u);

        // Runs from 1 to size - 1, so neither part is empty.
        for (size_t at = 1; at < c.bytes.size(); ++at) {
            SCOPED_TRACE("split at " + std::to_string(at));
            Decode split({c.bytes.substr(0, at), c.bytes.substr(at)});
            ASSERT_EQ(split.result, 0);
            EXPECT_EQ(split.recorder.events, whole.recorder.events);
            EXPECT_FALSE(split.recorder.flagViolation);
            EXPECT_FALSE(split.recorder.viewOutsideInput);
        }
    }

    // Headers without a payload: a prelude, one event per header and the completion, and no payload at all.
    Decode run({headersOnly});
    ASSERT_EQ(run.recorder.events.size(), 4u);
    EXPECT_EQ(run.recorder.events[1], "header :stream-id:4:3");
    // The parts are name, type code and value. Type 7 is a string, shown as the hex of its bytes:
    // "Op" is 4f 70.
    EXPECT_EQ(run.recorder.events[2], "header operation:7:4f70");
    EXPECT_EQ(run.recorder.segments, 0u);
}

// A payload destination is asked once a message, as a non-empty payload begins, for the payload's length; given room,
// the decoder copies the payload there and reports the room's filled parts in order, everything else as without it
// (checksum failures included: the checksum is of the bytes fed); declined, segments are views of the fed bytes.
TEST_F(StreamingDecoder, PayloadsGoIntoTheRoomTheDestinationGives) {
    std::string headersOnly =
        build([](tazu_array_list *h) { tazu_event_stream_add_int32_header(h, ":stream-id", 10, 3); }, "");
    std::string withPayload =
        build([](tazu_array_list *h) { tazu_event_stream_add_bool_header(h, "a", 1, 1); }, "payload");
    std::string longer = build([](tazu_array_list *) {}, std::string(300, 'x') + "end");
    std::string flippedPayload = withPayload;
    // The checksum takes the last 4 bytes, so the payload's last byte is at size - 5 and its 'o'
    // at size - 7. 'o' is 0x6f, and clearing its lowest bit gives 0x6e, 'n'.
    flippedPayload[withPayload.size() - 7] ^= 0x01;
    struct Case {
        const char *name;
        std::string bytes;
        std::vector<std::string> rooms;
    } cases[] = {
        {"no payload", headersOnly, {}},
        {"one payload", withPayload, {"payload"}},
        {"three messages", withPayload + headersOnly + longer, {"payload", std::string(300, 'x') + "end"}},
        {"flipped payload bit", flippedPayload, {"paylnad"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::string>> chunkings = {{c.bytes}, bytewise(c.bytes)};
        // Cuts at 1, 8, 15 and so on, a sample of the positions, with three decoders run for each
        // chunking.
        for (size_t at = 1; at < c.bytes.size(); at += 7) {
            chunkings.push_back({c.bytes.substr(0, at), c.bytes.substr(at)});
        }
        for (const auto &chunks : chunkings) {
            SCOPED_TRACE("first chunk of " + std::to_string(chunks[0].size()));
            // The same chunks go through three decoders: one without a destination, one whose
            // destination gives room and one whose destination returns null.
            Decode plain(chunks);
            Decode given(chunks, true);
            Decode declined(chunks, false);
            std::vector<std::string> asked;
            for (const auto &room : c.rooms) {
                asked.push_back("room " + std::to_string(room.size()));
            }
            std::vector<std::string> askedGiven;
            std::vector<std::string> withoutAsks;
            // Splits the requests for room from the other events, since the run without a
            // destination has none. For the three messages the requests are "room 7" and "room
            // 303"; the message without a payload asks for nothing.
            for (const auto &event : given.recorder.events) {
                (event.rfind("room ", 0) == 0 ? askedGiven : withoutAsks).push_back(event);
            }
            EXPECT_EQ(askedGiven, asked);
            EXPECT_EQ(withoutAsks, plain.recorder.events);
            EXPECT_EQ(given.result, plain.result);
            EXPECT_EQ(given.error, plain.error);
            // Holds for the flipped payload as well: its bytes reach the room before the message
            // checksum can be compared, so a filled room alone does not mean that the message was
            // intact.
            EXPECT_EQ(given.recorder.rooms, c.rooms);
            EXPECT_FALSE(given.recorder.segmentOutsideRoom);
            EXPECT_FALSE(given.recorder.flagViolation);
            // Comparing whole lists also proves that a refusal is final for its message: fed byte
            // by byte, a declined destination is still asked once and not again for each segment.
            EXPECT_EQ(declined.recorder.events, given.recorder.events);
            EXPECT_FALSE(declined.recorder.viewOutsideInput);
        }
    }
}

// A header block that lies whole in one pump goes to the block receiver in one piece, a view of the pumped bytes;
// taken, none of its headers is reported alone and all else is as without a receiver (the message's checksum covers
// the block); declined, or cut between pumps, the block goes header by header as without one, a malformed block
// failing alike.
TEST_F(StreamingDecoder, HeaderBlocksWholeInAPumpGoToTheBlockReceiverInOnePiece) {
    std::string three = build(
        [](tazu_array_list *h) {
            tazu_event_stream_add_string_header(h, ":message-type", 13, "event", 5, 1);
            tazu_event_stream_add_bool_header(h, "flag", 4, 1);
            tazu_event_stream_add_int64_header(h, "sequence", 8, 42);
        },
        "the payload");
    std::string one = build([](tazu_array_list *h) { tazu_event_stream_add_int32_header(h, "n", 1, 7); }, "");
    std::string none = build([](tazu_array_list *) {}, "only a payload");
    // The first header is valid, so the failure comes after one header has been reported and the
    // comparison covers that partial result too.
    std::string unknownType = frame(wireHeader("a", 0) + wireHeader("x", 10), "payload");
    // Announces a 16-byte name with 2 bytes left in the block. The literal is in two pieces
    // because 'a' and 'b' are hex digits and would otherwise be read as part of the \x10 escape.
    std::string namePastBlock = frame(
        std::string(
            "\x10"
            "ab",
            3),
        "payload");
    struct Case {
        const char *name;
        std::string bytes;
        bool wellFormed;
    } cases[] = {
        {"three headers and a payload", three, true},
        {"messages with and without headers", three + none + one + three, true},
        {"an unknown type", unknownType, false},
        {"a name past the block", namePastBlock, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::string>> chunkings = {{c.bytes}, bytewise(c.bytes)};
        for (size_t at = 1; at < c.bytes.size(); ++at) {
            chunkings.push_back({c.bytes.substr(0, at), c.bytes.substr(at)});
        }
        for (const auto &chunks : chunkings) {
            SCOPED_TRACE("first chunk of " + std::to_string(chunks[0].size()));
            Decode plain(chunks);
            Decode declined(chunks, std::nullopt, false);
            EXPECT_EQ(declined.recorder.events, plain.recorder.events);
            EXPECT_EQ(declined.result, plain.result);
            EXPECT_EQ(declined.error, plain.error);
            EXPECT_FALSE(declined.recorder.viewOutsideInput);
            // Malformed blocks are compared between the plain and the declining run only; the
            // taking receiver is tried on well-formed ones.
            if (!c.wellFormed) {
                EXPECT_EQ(plain.result, -1);
                continue;
            }
            Decode taken(chunks, std::nullopt, true);
            ASSERT_EQ(taken.result, 0);
            EXPECT_FALSE(taken.recorder.viewOutsideInput);
            // Each block taken stands in its place for its message's headers one by one; nothing else differs.
            const auto &each = plain.recorder.events;
            // Index into the plain run's events. With three headers and a payload, the prelude
            // moves it from 0 to 1, the block skips the headers up to 4, and the payload and
            // completion bring it to 6, the size of the list.
            size_t j = 0;
            for (const auto &event : taken.recorder.events) {
                if (event.rfind("block ", 0) == 0) {
                    // A block event must stand where at least one header would be, so an empty
                    // block handed over for a message without headers would fail here.
                    EXPECT_TRUE(j < each.size() && each[j].rfind("header ", 0) == 0) << event;
                    while (j < each.size() && each[j].rfind("header ", 0) == 0) {
                        ++j;
                    }
                } else {
                    ASSERT_LT(j, each.size());
                    EXPECT_EQ(event, each[j++]);
                }
            }
            // Catches a run with a block that ends early, whose events would each match but leave
            // some of the plain ones unvisited.
            EXPECT_EQ(j, each.size());
            if (chunks.size() == 1) {
                // Byte 7 is the lowest byte of the big-endian headers length in bytes 4 to 7. It
                // is enough here because both well-formed cases start with the same 46-byte block;
                // a first block of 256 bytes or more would need the other bytes too.
                const auto headersLength = static_cast<size_t>(static_cast<unsigned char>(c.bytes[7]));
                const auto *block = reinterpret_cast<const uint8_t *>(c.bytes.data() + 12);
                EXPECT_EQ(taken.recorder.events[1], "block " + eventstreamtest::hex(block, headersLength));
            }
            // More than two chunks means the byte-by-byte run.
            if (chunks.size() > 2) {
                EXPECT_EQ(taken.recorder.events, plain.recorder.events) << "no block lies whole in a byte";
            }
        }
    }
}

TEST_F(StreamingDecoder, AStringSplitAcrossChunksArrivesOnceWholeFromACopy) {
    std::string bytes =
        build([](tazu_array_list *h) { tazu_event_stream_add_string_header(h, "s", 1, "split value", 11, 1); }, "");
    // Prelude 12, name length 1, name 1, type 1, value length 2: the value starts at 17.
    Decode run({bytes.substr(0, 20), bytes.substr(20)});
    ASSERT_EQ(run.result, 0);
    // The cut at 20 leaves "spl" in the first chunk and "it value" in the second, so no single
    // chunk holds the value and it cannot be a view.
    EXPECT_TRUE(run.recorder.ownedValue);
    ASSERT_EQ(run.recorder.events.size(), 3u);
    EXPECT_EQ(
        run.recorder.events[1],
        "header s:7:" + eventstreamtest::hex(reinterpret_cast<const uint8_t *>("split value"), 11));
}

TEST_F(StreamingDecoder, BadPreludesAndChecksumsAreReportedAndFailThePump) {
    std::string good = build([](tazu_array_list *h) { tazu_event_stream_add_bool_header(h, "a", 1, 1); }, "payload");
    std::string flippedPrelude = good;
    // Byte 5 belongs to the headers length, which turns from 3 into 0x100003. That is also far
    // beyond the total of 26, yet the checksum error is the one expected, so the checksum has to
    // be judged before the lengths.
    flippedPrelude[5] ^= 0x10;
    std::string flippedPayload = good;
    flippedPayload[good.size() - 7] ^= 0x01; // "payload" becomes "paylnad"
    // Gives the lengths a matching checksum, so that a rejection is due to the lengths themselves.
    auto prelude = [](uint32_t total, uint32_t headers) {
        std::string p = be32(total) + be32(headers);
        return p + be32(zcrc(p));
    };
    struct Case {
        const char *name;
        std::string bytes;
        int error;
        std::vector<std::string> events; // of the whole run
        // A pattern for the reported message; an empty one leaves the text unchecked.
        const char *text;
    } cases[] = {
        {"flipped prelude bit",
         flippedPrelude,
         TAZU_ERROR_EVENT_STREAM_PRELUDE_CHECKSUM_FAILURE,
         {"error 4099"},
         "^CRC Mismatch\\. prelude_crc was 0x08[0-9A-F]+, but computed 0x08[0-9A-F]+$"},
        {"flipped payload bit",
         flippedPayload,
         TAZU_ERROR_EVENT_STREAM_MESSAGE_CHECKSUM_FAILURE,
         {"prelude 26 3", "header a:0:true", "payload paylnad", "error 4100"},
         "^CRC Mismatch\\. message_crc was 0x08[0-9A-F]+, but computed 0x08[0-9A-F]+$"},
        {"total of 0x1800001",
         prelude(0x1800001, 0),
         TAZU_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED,
         {"error 4098"},
         "^Maximum message field size exceeded$"},
        {"headers length of 0x1800001",
         prelude(0x1800000, 0x1800001),
         TAZU_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED,
         {"error 4098"},
         "^Maximum message field size exceeded$"},
        // Preludes that describe no message fail at once instead of waiting for positions that never come.
        {"total of 12", prelude(12, 0) + "more", TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH, {"error 4096"}, ""},
        {"total of 15", prelude(15, 0) + "more", TAZU_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH, {"error 4096"}, ""},
        {"headers past total - 16",
         prelude(20, 5) + "12345678",
         TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN,
         {"error 4101"},
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (bool byByte : {false, true}) {
            SCOPED_TRACE(byByte ? "byte by byte" : "whole");
            Decode run(byByte ? bytewise(c.bytes) : std::vector<std::string>{c.bytes});
            EXPECT_EQ(run.result, -1);
            EXPECT_EQ(run.error, c.error);
            // A rejected prelude gives an error event and no prelude event, whereas a bad message
            // checksum shows up after the prelude, headers and payload have already been reported.
            EXPECT_EQ(run.recorder.events, c.events);
            if (*c.text != '\0') {
                EXPECT_TRUE(std::regex_search(run.recorder.errorText, std::regex(c.text))) << run.recorder.errorText;
            }
            // The stream position is lost: later bytes fail too, with no further report.
            tazu_byte_buf more = tazu_byte_buf_from_array(good.data(), good.size());
            EXPECT_EQ(tazu_event_stream_streaming_decoder_pump(&run.decoder, &more), -1);
            EXPECT_EQ(tazu_last_error(), TAZU_ERROR_EVENT_STREAM_MESSAGE_PARSER_ILLEGAL_STATE);
            EXPECT_EQ(run.recorder.events, c.events);
        }
    }

    // The largest accepted total, 0x1800000 or 25165824, with headers filling all but the 16 bytes
    // of framing. Only the 12 prelude bytes are fed, so the pump succeeds and the decoder is left
    // waiting for the rest.
    Decode largest({prelude(0x1800000, 0x1800000 - 16)});
    EXPECT_EQ(largest.result, 0);
    EXPECT_EQ(largest.recorder.events, std::vector<std::string>{"prelude 25165824 25165808"});
}

// Unlike bad preludes and checksums, these failures show only in the pump's result and the last
// error; on_error must stay silent.
TEST_F(StreamingDecoder, MalformedHeadersFailThePumpWithoutAReport) {
    struct Case {
        const char *name;
        // The two oversized cases carry all the bytes they announce, 128 (0x80) for the name and
        // 32768 (0x8000) for the string, so it is the length limit that fails them and not the end
        // of the block.
        std::string block;
        int error;
        // Headers reported before the bad one. For type code 10 that is "a" alone, as "b" comes
        // after the failure.
        size_t headersBefore;
    } cases[] = {
        {"type code 10",
         wireHeader("a", 0) + wireHeader("x", 10) + wireHeader("b", 0),
         TAZU_ERROR_EVENT_STREAM_MESSAGE_UNKNOWN_HEADER_TYPE,
         1},
        {"name length of 128",
         std::string("\x80", 1) + std::string(128, 'n') + std::string(1, '\0'),
         TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN,
         0},
        {"string length of 32768",
         wireHeader("s", 7, std::string("\x80\x00", 2)) + std::string(32768, 'v'),
         TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN,
         0},
        // Lengths reaching past the header block fail as soon as they are read, before any value is gathered.
        {"name past the block",
         std::string(
             "\x10"
             "ab",
             3),
         TAZU_ERROR_EVENT_STREAM_MESSAGE_PARSER_ILLEGAL_STATE,
         0},
        {"int64 past the block", wireHeader("i", 5, "1234"), TAZU_ERROR_EVENT_STREAM_MESSAGE_PARSER_ILLEGAL_STATE, 0},
        {"string past the block",
         wireHeader("s", 7, std::string("\x7f\xff", 2) + "abc"),
         TAZU_ERROR_EVENT_STREAM_MESSAGE_PARSER_ILLEGAL_STATE,
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = frame(c.block, "payload that follows the headers");
        for (bool byByte : {false, true}) {
            SCOPED_TRACE(byByte ? "byte by byte" : "whole");
            Decode run(byByte ? bytewise(bytes) : std::vector<std::string>{bytes});
            EXPECT_EQ(run.result, -1);
            EXPECT_EQ(run.error, c.error);
            // One event is the prelude, which is valid in these cases.
            ASSERT_EQ(run.recorder.events.size(), 1 + c.headersBefore);
            for (const auto &event : run.recorder.events)
                EXPECT_EQ(event.rfind("error", 0), std::string::npos) << event;
        }
    }
}

TEST_F(StreamingDecoder, CleanUpFreesAValueStillBeingGathered) {
    std::string bytes =
        build([](tazu_array_list *h) { tazu_event_stream_add_string_header(h, "s", 1, "never finished", 14, 1); }, "");
    // Stops inside the value: the decoder holds an owned copy, which clean-up must free (the leak checker watches).
    Decode run({bytes.substr(0, 20)});
    EXPECT_EQ(run.result, 0);
    // The value starts at 17, so 3 of its 14 bytes have arrived. An unfinished message is no
    // error, and this check makes sure that there is an owned copy for the destructor's clean-up
    // to free.
    EXPECT_TRUE(run.decoder.current_header.value_owned);
}

} // namespace
