// The HTTP/2 frame decoder on frames built by hand: one table of cases (frame sizes, padding, SETTINGS ranges,
// CONTINUATION order, cookies, pseudo-header and field rules), each fed whole, one byte at a time and split in two
// at every byte; then the limits on header blocks, with the memory they let the decoder hold.
#include "h2_support.h"

#include <memory>
#include <string>
#include <vector>

namespace httptest::h2decoder {

using Events = std::vector<std::string>;

// One HPACK byte: the high bit marks an indexed field and the low seven bits pick entry 8 of the
// static table. Whatever follows it in a block therefore starts at offset 1.
const std::string kStatus200 = "\x88"; // indexed :status 200

// One row of a test table. Rows are filled by position, so a row that changes a later flag must
// also spell out the ones before it: the row with 16384 bytes of DATA ends in false, true, false
// just to clear everySplit.
struct Case {
    const char *name;
    std::string input; // after the opening SETTINGS, which |opening| adds
    Events want;       // after its "settings:"
    // Picks the decoder's role, and with it whether the opening carries the client preface.
    bool server = false;
    // Rows that test the opening itself clear this and put their own first bytes in input.
    bool opening = true;
    bool everySplit = true; // long inputs: whole and byte by byte only
};

// Runs one row on a decoder of its own, so state left by an earlier split cannot change the
// result.
Events decode(const Case &c, const std::vector<std::string> &pieces) {
    H2DecoderDriver driver(c.server);
    // The opening goes in as a single piece ahead of the others, so the splits fall only within
    // the row's own input.
    if (c.opening)
        driver.feed((c.server ? "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n" : "") + settingsFrame());
    driver.feedPieces(pieces);
    Events events = driver.events();
    // Only the exact event of an empty SETTINGS frame is dropped. If the opening failed instead,
    // its error stays in the list and shows up in the comparison.
    if (c.opening && !events.empty() && events.front() == "settings:")
        events.erase(events.begin());
    return events;
}

// The events never depend on how the bytes arrive.
void expectDecodes(const Case &c) {
    SCOPED_TRACE(c.name);
    // ASSERT returns from this function alone: a row that fails when fed whole skips its split
    // runs, while the caller's loop goes on to the next row.
    ASSERT_EQ(decode(c, {c.input}), c.want) << "whole";
    std::vector<std::string> bytes;
    for (char ch : c.input)
        bytes.emplace_back(1, ch);
    EXPECT_EQ(decode(c, bytes), c.want) << "byte by byte";
    // Both parts hold at least one byte, so an input of n bytes is cut in n - 1 ways and decoded
    // from the start each time. The work grows with the square of the length, which matters for a
    // row such as the 16393-byte one (9 bytes of frame header and 16384 of payload).
    for (size_t split = 1; c.everySplit && split < c.input.size(); ++split) {
        Events got = decode(c, {c.input.substr(0, split), c.input.substr(split)});
        // Comparing before EXPECT_EQ ties the difference to its split position, and the break
        // reports the first bad split instead of repeating nearly the same failure for each later
        // one.
        if (got != c.want) {
            ADD_FAILURE() << "split at " << split;
            EXPECT_EQ(got, c.want);
            break;
        }
    }
}

class H2Decoder : public HttpLibrary {};

// A row that wants an error lists it last, after the events delivered before the decoder noticed:
// a 9-byte PING still reports its first 8 bytes. Rows for skipped frames append a valid PING,
// which decodes only if the decoder resumes exactly at the next frame's header.
TEST_F(H2Decoder, Frames) {
    // Built by count, since a string literal would end at its first zero byte. After a padding
    // length of 9 these bytes fill the payload exactly, and the pad=10 reported counts the length
    // byte too. After a length of 10 only 9 bytes are left, which is the protocol error.
    const std::string nine(9, '\0');
    // In data-begin, len is the whole payload: 02, "abc" and two zeros make 6 bytes, of which pad
    // is 1 + 2 = 3 and data the other 3. That literal is cut after \x02 because a, b and c are hex
    // digits and would join the escape, and its size is given because of the zeros. The 16385-byte
    // row sends only the 9 header bytes, so its error cannot depend on any payload.
    const Case cases[] = {
        {"DATA ending the stream",
         frame(kData, kEndStream, 1, "hello"),
         {"data-begin:1:len=5:pad=0:end", "data:1:hello", "data-end:1", "end-stream:1"}},
        {"padded DATA whose padding fills it",
         frame(kData, kPadded, 1, "\x09" + nine),
         {"data-begin:1:len=10:pad=10", "data-end:1"}},
        {"padded DATA with data",
         frame(
             kData,
             kPadded,
             3,
             std::string(
                 "\x02"
                 "abc\0\0",
                 6)),
         {"data-begin:3:len=6:pad=3", "data:3:abc", "data-end:3"}},
        {"padding as long as the payload", frame(kData, kPadded, 1, "\x0a" + nine), {"error:PROTOCOL_ERROR"}},
        {"padding length without room for it", frame(kData, kPadded, 1, ""), {"error:FRAME_SIZE_ERROR"}},
        {"a frame above the maximum fails on its header",
         be(16385, 3) + be(kData, 1) + be(0, 1) + be(1, 4),
         {"error:FRAME_SIZE_ERROR"}},
        {"a frame at the maximum",
         frame(kData, 0, 1, std::string(16384, 'd')),
         {"data-begin:1:len=16384:pad=0", "data:1:" + std::string(16384, 'd'), "data-end:1"},
         false,
         true,
         false},
        {"the reserved bit of the stream id is ignored",
         frame(kData, 0, 0x80000001u, "x"),
         {"data-begin:1:len=1:pad=0", "data:1:x", "data-end:1"}},
        {"PRIORITY is skipped",
         frame(kPriority, 0, 1, std::string(5, '\1')) + frame(kPing, 0, 0, "12345678"),
         {"ping:3132333435363738"}},
        {"PRIORITY of 4 bytes", frame(kPriority, 0, 1, "1234"), {"error:FRAME_SIZE_ERROR"}},
        {"PRIORITY of 6 bytes", frame(kPriority, 0, 1, "123456"), {"error:FRAME_SIZE_ERROR"}},
        {"RST_STREAM", frame(kRstStream, 0, 5, be(8, 4)), {"rst:5:8"}},
        {"RST_STREAM of 3 bytes", frame(kRstStream, 0, 5, be(8, 3)), {"error:FRAME_SIZE_ERROR"}},
        {"SETTINGS: known ids in order, unknown ids skipped",
         frame(kSettings, 0, 0, setting(1, 8192) + setting(7, 5) + setting(3, 100) + setting(5, 16777215)),
         {"settings:1=8192,3=100,5=16777215"}},
        {"SETTINGS ACK", frame(kSettings, kAck, 0, ""), {"settings-ack"}},
        {"SETTINGS ACK with a payload", frame(kSettings, kAck, 0, setting(1, 1)), {"error:FRAME_SIZE_ERROR"}},
        {"SETTINGS of 5 bytes", frame(kSettings, 0, 0, "12345"), {"error:FRAME_SIZE_ERROR"}},
        {"SETTINGS on a stream", frame(kSettings, 0, 1, ""), {"error:PROTOCOL_ERROR"}},
        {"ENABLE_PUSH 2", frame(kSettings, 0, 0, setting(2, 2)), {"error:PROTOCOL_ERROR"}},
        {"INITIAL_WINDOW_SIZE 2^31", frame(kSettings, 0, 0, setting(4, 2147483648u)), {"error:FLOW_CONTROL_ERROR"}},
        {"MAX_FRAME_SIZE 16383", frame(kSettings, 0, 0, setting(5, 16383)), {"error:PROTOCOL_ERROR"}},
        {"MAX_FRAME_SIZE 2^24", frame(kSettings, 0, 0, setting(5, 16777216)), {"error:PROTOCOL_ERROR"}},
        {"PING and its ACK",
         frame(kPing, 0, 0, "abcdefgh") + frame(kPing, kAck, 0, "ABCDEFGH"),
         {"ping:6162636465666768", "ping-ack:4142434445464748"}},
        {"PING of 7 bytes", frame(kPing, 0, 0, "abcdefg"), {"error:FRAME_SIZE_ERROR"}},
        {"PING of 9 bytes: its 8 bytes are read first",
         frame(kPing, 0, 0, "abcdefghi"),
         {"ping:6162636465666768", "error:FRAME_SIZE_ERROR"}},
        {"PING on a stream", frame(kPing, 0, 3, "abcdefgh"), {"error:PROTOCOL_ERROR"}},
        {"GOAWAY with debug data", frame(kGoaway, 0, 0, be(0x80000003u, 4) + be(2, 4) + "bye"), {"goaway:3:2:bye"}},
        {"GOAWAY without", frame(kGoaway, 0, 0, be(7, 4) + be(0, 4)), {"goaway:7:0:"}},
        {"WINDOW_UPDATE of the connection and of a stream, reserved bit ignored",
         frame(kWindowUpdate, 0, 0, be(100, 4)) + frame(kWindowUpdate, 0, 1, be(0x80000000u, 4)),
         {"window:0:100", "window:1:0"}},
        {"an unknown type is skipped",
         frame(0xFA, 0xFF, 0, std::string(100, 'u')) + frame(kPing, 0, 0, "12345678"),
         {"ping:3132333435363738"}},
        {"DATA on stream 0", frame(kData, 0, 0, "x"), {"error:PROTOCOL_ERROR"}},
        {"HEADERS on stream 0", frame(kHeaders, kEndHeaders, 0, kStatus200), {"error:PROTOCOL_ERROR"}},
        {"a client's first frame is PING", frame(kPing, 0, 0, "abcdefgh"), {"error:PROTOCOL_ERROR"}, false, false},
        {"a client's first frame is a SETTINGS ACK",
         frame(kSettings, kAck, 0, ""),
         {"error:PROTOCOL_ERROR"},
         false,
         false},
        {"a server reads the client's preface, then SETTINGS",
         "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n" + frame(kSettings, 0, 0, setting(3, 10)),
         {"settings:3=10"},
         true,
         false},
    };
    for (const auto &c : cases)
        expectDecodes(c);
}

// Two kinds of failure are kept apart here. A broken frame sequence ends in an "error:" event,
// while a block that breaks a field rule ends in "end-headers" marked malformed and decoding goes
// on: an informational response that ends the stream is malformed, yet its end-stream event still
// follows.
TEST_F(H2Decoder, HeaderBlocks) {
    // A literal split between HEADERS and CONTINUATION, inside its value.
    const std::string block = kStatus200 + lit("content-type", "text/plain");
    // Ten bytes of payload: the padding length 3, four bytes of stream dependency with the
    // exclusive bit set, the weight, one byte of header block and three of padding. The wanted
    // events mention neither priority nor padding, so both must be stripped before the block is
    // decoded.
    const std::string padded = std::string("\x03") + be(0x80000003u, 4) + "\x10" + kStatus200 + std::string(3, '\0');
    // Pseudo-headers are held back until the block's first regular field or its end. That is why a
    // bad pseudo-header after a good :status leaves neither delivered, while a bad regular field
    // comes after :status has already been reported. It also lets the server row send :path first
    // and still get :method, :scheme, :authority, :path. A block without :status counts as
    // trailers only if it ends the stream.
    const Case cases[] = {
        {"a response",
         frame(kHeaders, kEndHeaders, 1, block),
         {"headers:1", "header:1:main::status=200", "header:1:main:content-type=text/plain", "end-headers:1:main"}},
        {"a block continued inside an entry",
         frame(kHeaders, 0, 1, block.substr(0, 9)) + frame(kContinuation, 0, 1, block.substr(9, 3)) +
             frame(kContinuation, kEndHeaders, 1, block.substr(12)),
         {"headers:1", "header:1:main::status=200", "header:1:main:content-type=text/plain", "end-headers:1:main"}},
        {"padding and priority, ending the stream",
         frame(kHeaders, kPadded | kPriorityFlag | kEndHeaders | kEndStream, 1, padded),
         {"headers:1", "header:1:main::status=200", "end-headers:1:main", "end-stream:1"}},
        {"priority without room for it",
         frame(kHeaders, kPriorityFlag | kEndHeaders, 1, "1234"),
         {"error:FRAME_SIZE_ERROR"}},
        {"DATA where a CONTINUATION must come",
         frame(kHeaders, 0, 1, kStatus200) + frame(kData, 0, 1, "x"),
         {"headers:1", "error:PROTOCOL_ERROR"}},
        {"a CONTINUATION of another stream",
         frame(kHeaders, 0, 1, kStatus200) + frame(kContinuation, kEndHeaders, 3, ""),
         {"headers:1", "error:PROTOCOL_ERROR"}},
        {"a CONTINUATION with no block open",
         frame(kContinuation, kEndHeaders, 1, kStatus200),
         {"error:PROTOCOL_ERROR"}},
        {"cookies are joined and come last",
         frame(kHeaders, kEndHeaders, 1, kStatus200 + lit("cookie", "a=1") + lit("x", "y") + lit("cookie", "b=2")),
         {"headers:1",
          "header:1:main::status=200",
          "header:1:main:x=y",
          "header:1:main:cookie=a=1; b=2",
          "end-headers:1:main"}},
        {"content-length after 204",
         frame(kHeaders, kEndHeaders, 1, lit(":status", "204") + lit("content-length", "0") + lit("x", "y")),
         {"headers:1", "header:1:main::status=204", "end-headers:1:main:malformed"}},
        {"trailers without END_STREAM",
         frame(kHeaders, kEndHeaders, 1, lit("x", "y")),
         {"headers:1", "end-headers:1:main:malformed"}},
        {"trailers",
         frame(kHeaders, kEndHeaders | kEndStream, 1, lit("x", "y")),
         {"headers:1", "header:1:trailing:x=y", "end-headers:1:trailing", "end-stream:1"}},
        {":status of two digits",
         frame(kHeaders, kEndHeaders, 1, lit(":status", "20")),
         {"headers:1", "end-headers:1:main:malformed"}},
        {":status of four digits",
         frame(kHeaders, kEndHeaders, 1, lit(":status", "2000")),
         {"headers:1", "end-headers:1:main:malformed"}},
        {":status not a number",
         frame(kHeaders, kEndHeaders, 1, lit(":status", "2x0")),
         {"headers:1", "end-headers:1:main:malformed"}},
        {"an informational response",
         frame(kHeaders, kEndHeaders, 1, lit(":status", "103") + lit("link", "</a>")),
         {"headers:1",
          "header:1:informational::status=103",
          "header:1:informational:link=</a>",
          "end-headers:1:informational"}},
        {"an informational response ending the stream",
         frame(kHeaders, kEndHeaders | kEndStream, 1, lit(":status", "100")),
         {"headers:1", "end-headers:1:informational:malformed", "end-stream:1"}},
        {"content-length in an informational response",
         frame(kHeaders, kEndHeaders, 1, lit(":status", "100") + lit("content-length", "1")),
         {"headers:1", "header:1:informational::status=100", "end-headers:1:informational:malformed"}},
        {"a pseudo-header after a field",
         frame(kHeaders, kEndHeaders, 1, lit("x", "y") + kStatus200),
         {"headers:1", "end-headers:1:main:malformed"}},
        {"an unknown pseudo-header",
         frame(kHeaders, kEndHeaders, 1, kStatus200 + lit(":protocol", "ws")),
         {"headers:1", "end-headers:1:main:malformed"}},
        {"a request pseudo-header in a response",
         frame(kHeaders, kEndHeaders, 1, kStatus200 + lit(":path", "/")),
         {"headers:1", "end-headers:1:main:malformed"}},
        {"a repeated :status",
         frame(kHeaders, kEndHeaders, 1, kStatus200 + kStatus200),
         {"headers:1", "end-headers:1:main:malformed"}},
        {"an empty name",
         frame(kHeaders, kEndHeaders, 1, kStatus200 + lit("", "v")),
         {"headers:1", "end-headers:1:main:malformed"}},
        {"an upper-case name",
         frame(kHeaders, kEndHeaders, 1, kStatus200 + lit("X-Up", "v")),
         {"headers:1", "header:1:main::status=200", "end-headers:1:main:malformed"}},
        {"connection",
         frame(kHeaders, kEndHeaders, 1, kStatus200 + lit("connection", "close")),
         {"headers:1", "header:1:main::status=200", "end-headers:1:main:malformed"}},
        {"te other than trailers",
         frame(kHeaders, kEndHeaders, 1, kStatus200 + lit("te", "gzip")),
         {"headers:1", "header:1:main::status=200", "end-headers:1:main:malformed"}},
        {"te: trailers",
         frame(kHeaders, kEndHeaders, 1, kStatus200 + lit("te", "trailers")),
         {"headers:1", "header:1:main::status=200", "header:1:main:te=trailers", "end-headers:1:main"}},
        {"transfer-encoding",
         frame(kHeaders, kEndHeaders, 1, kStatus200 + lit("transfer-encoding", "chunked")),
         {"headers:1", "header:1:main::status=200", "end-headers:1:main:malformed"}},
        {"keep-alive",
         frame(kHeaders, kEndHeaders, 1, kStatus200 + lit("keep-alive", "5")),
         {"headers:1", "header:1:main::status=200", "end-headers:1:main:malformed"}},
        {"a malformed block's later fields and cookies are not delivered",
         frame(kHeaders, kEndHeaders, 1, kStatus200 + lit("cookie", "a") + lit("upgrade", "h2c") + lit("x", "y")),
         {"headers:1", "header:1:main::status=200", "end-headers:1:main:malformed"}},
        {"a request to a server, pseudo-headers in their order",
         frame(
             kHeaders,
             kEndHeaders | kEndStream,
             1,
             lit(":path", "/") + lit(":authority", "h") + lit(":scheme", "https") + lit(":method", "GET") +
                 lit("accept", "*/*")),
         {"headers:1",
          "header:1:main::method=GET",
          "header:1:main::scheme=https",
          "header:1:main::authority=h",
          "header:1:main::path=/",
          "header:1:main:accept=*/*",
          "end-headers:1:main",
          "end-stream:1"},
         true},
        {":status in a request",
         frame(kHeaders, kEndHeaders, 1, lit(":method", "GET") + kStatus200),
         {"headers:1", "end-headers:1:main:malformed"},
         true},
        {"a push promise",
         frame(kPushPromise, kEndHeaders, 1, be(2, 4) + lit(":method", "GET") + lit(":path", "/p")),
         {"promise:1:2", "promise-header:1::method=GET", "promise-header:1::path=/p", "end-promise:1"}},
        {"a push promise without a request",
         frame(kPushPromise, kEndHeaders, 1, be(2, 4) + lit("x", "y")),
         {"promise:1:2", "end-promise:1:malformed"}},
        {"a push promise of an odd stream", frame(kPushPromise, kEndHeaders, 1, be(3, 4)), {"error:PROTOCOL_ERROR"}},
        {"a push promise to a server", frame(kPushPromise, kEndHeaders, 1, be(2, 4)), {"error:PROTOCOL_ERROR"}, true},
    };
    for (const auto &c : cases)
        expectDecodes(c);
}

// A compression error ends the whole decoding, unlike a malformed block, because both sides share
// one HPACK state that cannot be brought back into step. Each failing row still reports headers:1,
// since the block opens before its content is read.
TEST_F(H2Decoder, CompressionErrors) {
    // Strings that contain zero bytes pass their length explicitly. In the first Huffman row f8 is
    // a complete 8-bit code, which leaves ff as 8 bits of padding where at most 7 are allowed. A
    // size update is a 5-bit prefix plus 7-bit groups: 3f 45 is 31 + 69 = 100, and 3f e2 1f is 31
    // + 98 + 31 * 128 = 4097, one more than the default table size of 4096.
    const Case cases[] = {
        {"a bad index", frame(kHeaders, kEndHeaders, 1, "\x80"), {"headers:1", "error:COMPRESSION_ERROR"}},
        {"8 bits of Huffman padding",
         frame(kHeaders, kEndHeaders, 1, kStatus200 + std::string("\x00\x01n\x82\xf8\xff", 6)),
         {"headers:1", "error:COMPRESSION_ERROR"}},
        {"a zero bit in Huffman padding",
         frame(kHeaders, kEndHeaders, 1, kStatus200 + std::string("\x00\x01n\x81\x1d", 5)),
         {"headers:1", "error:COMPRESSION_ERROR"}},
        {"an entry cut off by END_HEADERS",
         frame(
             kHeaders,
             kEndHeaders,
             1,
             std::string(
                 "\x00\x05"
                 "ab",
                 4)),
         {"headers:1", "error:COMPRESSION_ERROR"}},
        {"an entry cut off by an empty last CONTINUATION",
         frame(
             kHeaders,
             0,
             1,
             std::string(
                 "\x00\x05"
                 "ab",
                 4)) +
             frame(kContinuation, kEndHeaders, 1, ""),
         {"headers:1", "error:COMPRESSION_ERROR"}},
        {"a size update after a field",
         frame(kHeaders, kEndHeaders, 1, kStatus200 + "\x20"),
         {"headers:1", "error:COMPRESSION_ERROR"}},
        {"size updates open a block",
         frame(kHeaders, kEndHeaders, 1, "\x3f\x45\x20" + kStatus200),
         {"headers:1", "header:1:main::status=200", "end-headers:1:main"}},
        {"a size update above our setting",
         frame(kHeaders, kEndHeaders, 1, "\x3f\xe2\x1f"),
         {"headers:1", "error:COMPRESSION_ERROR"}},
    };
    for (const auto &c : cases)
        expectDecodes(c);
}

// Spoils each byte of the preface in turn and checks that the decoder refuses exactly there,
// rather than after collecting all 24 bytes.
TEST_F(H2Decoder, ServerPrefaceIsCheckedByteByByte) {
    const std::string preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
    for (size_t wrong = 0; wrong < preface.size(); ++wrong) {
        SCOPED_TRACE(wrong);
        std::string bad = preface;
        // Flipping one bit makes the byte differ whatever it was. On a letter it changes only the
        // case, 'P' to 'p', so the comparison must also be case-sensitive.
        bad[wrong] ^= 0x20;
        H2DecoderDriver driver(true);
        for (size_t i = 0; i < bad.size(); ++i) {
            bool ok = driver.feed(bad.substr(i, 1));
            // Bytes before the spoiled one must be accepted and the spoiled one refused. ASSERT
            // leaves the test at the first surprise.
            ASSERT_EQ(ok, i < wrong) << "byte " << i;
            if (!ok)
                break;
        }
        // The complete list is compared, so the refusal must be reported once and with no other
        // event before it.
        EXPECT_EQ(driver.events(), (Events{"error:PROTOCOL_ERROR"}));
    }
}

// Shows that the limits the decoder applies to incoming frames are the ones given to its setters.
TEST_F(H2Decoder, SettingsInForceComeFromTheSetters) {
    H2DecoderDriver driver;
    driver.feed(settingsFrame());
    // 20000 is above the default maximum of 16384, so without this call the DATA frame below would
    // fail on its header, as the 16385-byte one does in the Frames test.
    tazu_h2_decoder_set_setting_max_frame_size(driver.get(), 20000);
    ASSERT_TRUE(driver.feed(frame(kData, 0, 1, std::string(20000, 'd'))));
    // With push enabled a promise of stream 2 is accepted, as in the HeaderBlocks test; only this
    // setting turns the same kind of frame into an error. The error ends this decoder's use, so it
    // comes last and the table size is tested on a new one.
    tazu_h2_decoder_set_setting_enable_push(driver.get(), 0);
    EXPECT_FALSE(driver.feed(frame(kPushPromise, kEndHeaders, 1, be(2, 4) + lit(":method", "GET"))));
    EXPECT_EQ(driver.events().back(), "error:PROTOCOL_ERROR");

    // A larger table admits the peer's larger size update.
    H2DecoderDriver table;
    table.feed(settingsFrame());
    // The update sent next is 31 + 97 + 63 * 128 = 8192, exactly the new setting, so the bound is
    // inclusive. Under the default of 4096 it would be a compression error.
    tazu_h2_decoder_set_setting_header_table_size(table.get(), 8192);
    EXPECT_TRUE(table.feed(frame(kHeaders, kEndHeaders, 1, "\x3f\xe1\x3f" + kStatus200)));
}

// An error returned by the user's callback must stop the block at once: x=1 is recorded because
// the driver notes the field before failing, and y=2 does not appear.
TEST_F(H2Decoder, AFailingCallbackEndsTheDecoding) {
    CapturingLogger logger(TAZU_LL_ERROR);
    H2DecoderDriver driver;
    driver.failOnHeader = "x";
    driver.feed(settingsFrame());
    EXPECT_FALSE(driver.feed(frame(kHeaders, kEndHeaders, 1, kStatus200 + lit("x", "1") + lit("y", "2"))));
    EXPECT_EQ(
        driver.events(),
        (Events{"settings:", "headers:1", "header:1:main::status=200", "header:1:main:x=1", "error:CANCEL"}));
    // The event carries the HTTP/2 code, CANCEL, while the library's own code tells the caller
    // that the failure came from a callback.
    EXPECT_EQ(driver.error().tazu_code, TAZU_ERROR_HTTP_CALLBACK_FAILURE);
    EXPECT_TRUE(logger.contains("Error from callback on_headers_i, CANCEL->TAZU_ERROR_HTTP_CALLBACK_FAILURE"))
        << logger.joined();
}

TEST_F(H2Decoder, SecretValuesAreMaskedInTraceLines) {
    CapturingLogger logger(TAZU_LL_TRACE);
    H2DecoderDriver driver;
    driver.feed(settingsFrame());
    // ASSERT, because the checks below for absent text would also pass if nothing had been
    // decoded.
    ASSERT_TRUE(driver.feed(frame(
        kHeaders,
        kEndHeaders,
        1,
        kStatus200 + lit("set-cookie", "session=s3cr3t") + lit("authorization", "Bearer t0ken") +
            lit("server", "visible"))));
    // The ordinary field is looked for first: finding it proves that trace lines are being
    // captured, without which the absence of the secrets would mean nothing.
    EXPECT_TRUE(logger.contains("Decoded header field: \"server: visible\"")) << logger.joined();
    EXPECT_TRUE(logger.contains("Decoded header field: \"set-cookie: <masked>\""));
    // Searches for the bare values, so a leak in any other captured line fails the test too.
    EXPECT_FALSE(logger.contains("s3cr3t"));
    EXPECT_FALSE(logger.contains("t0ken"));
}

// ---- the limits ----

class H2DecoderLimits : public HttpLibrary {
protected:
    // Memory the decoder holds beyond what it held when it was made.
    size_t growth() const { return allocator.peak() - baseline; }
    // Sets up a new decoder and measures from there. The assignment destroys an earlier driver
    // before baseline is read, so its memory is not counted; the opening SETTINGS comes after, so
    // whatever it allocates counts as growth. Call this before growth(). It does not itself reset
    // the allocator's peak, so in a loop over cases the tighter bound belongs first.
    void start(bool server = false) {
        driver = std::make_unique<H2DecoderDriver>(server, allocator.get());
        baseline = allocator.current();
        ASSERT_TRUE(driver->feed(settingsFrame()));
    }
    // Must stay declared before driver: members are destroyed in reverse order, and the decoder
    // still needs its allocator while it is being torn down.
    PeakAllocator allocator;
    std::unique_ptr<H2DecoderDriver> driver;
    size_t baseline = 0;
};

// No field is ever completed here, so the header list stays empty and only the number of frames
// can stop the flood. No frame carries END_HEADERS, which keeps the block open throughout.
TEST_F(H2DecoderLimits, ContinuationFloodEndsWithEnhanceYourCalm) {
    start();
    // Empty frames, and frames of size updates that decode to nothing.
    std::string flood = frame(kHeaders, 0, 1, "");
    // Even turns send a one-byte size update to 0, which is legal as long as no field has come
    // before it, so no compression error can cut the flood short.
    for (int i = 0; i < 10000; ++i)
        flood += frame(kContinuation, 0, 1, i % 2 ? "" : "\x20");
    EXPECT_FALSE(driver->feed(flood));
    EXPECT_EQ(driver->events(), (Events{"settings:", "headers:1", "error:ENHANCE_YOUR_CALM"}));
    // The flood is about 95 KB, with 10001 frame headers of 9 bytes and 5000 updates, so the bound
    // shows that the decoder does not store what it reads.
    EXPECT_LT(growth(), 4096u);
}

TEST_F(H2DecoderLimits, ContinuationsUpToTheLimitPass) {
    start();
    std::string frames = frame(kHeaders, 0, 1, kStatus200);
    // One fewer than the minimum, as the frame with END_HEADERS added after the loop is also a
    // CONTINUATION. Together they reach the limit exactly.
    for (int i = 0; i < TAZU_H2_DECODER_MIN_CONTINUATIONS - 1; ++i)
        frames += frame(kContinuation, 0, 1, "");
    frames += frame(kContinuation, kEndHeaders, 1, "");
    EXPECT_TRUE(driver->feed(frames));

    // A larger list size allows proportionally more frames.
    tazu_h2_decoder_set_setting_max_header_list_size(driver->get(), 1024 * 1024);
    // The same decoder goes on with a new stream, so this also shows that the count starts again
    // with each block: carried over, the earlier frames would push this one past its limit.
    frames = frame(kHeaders, 0, 3, kStatus200);
    // 1023 plus the closing frame make 1024, one for each KiB of the 1 MiB list size. The next
    // block sends 1025 and must fail, which pins the limit from both sides.
    for (int i = 0; i < 1023; ++i)
        frames += frame(kContinuation, 0, 3, "");
    frames += frame(kContinuation, kEndHeaders, 3, "");
    EXPECT_TRUE(driver->feed(frames));
    frames = frame(kHeaders, 0, 5, kStatus200);
    for (int i = 0; i < 1025; ++i)
        frames += frame(kContinuation, 0, 5, "");
    EXPECT_FALSE(driver->feed(frames));
    EXPECT_EQ(driver->events().back(), "error:ENHANCE_YOUR_CALM");
}

// The header list may exceed its limit over many modest fields. Both rows must be refused, but
// they differ in how much the decoder may hold by then.
TEST_F(H2DecoderLimits, OversizedHeaderListEndsWithEnhanceYourCalm) {
    struct Case {
        const char *name;
        std::string field; // repeated until the list passes 64 KiB
        size_t maxGrowth;  // what the decoder itself may hold on the way
    };
    // Ordinary fields are handed over one by one, so 8 KiB must do. Cookies have to be kept until
    // the block ends, to be joined into one field, so their bound is 128 + 8 = 136 KiB.
    const Case cases[] = {
        {"fields delivered as they come", longLit("x-f", std::string(1000, 'v')), 8 * 1024},
        {"cookies, which are collected", longLit("cookie", std::string(1000, 'c')), 2 * 64 * 1024 + 8 * 1024},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        std::string block = kStatus200;
        // Stops past 80 KiB, safely above the 64 KiB limit, while needing only a handful of
        // 16384-byte frames.
        while (block.size() < 80 * 1024)
            block += c.field;
        EXPECT_FALSE(driver->feed(headerFrames(1, block, 16384)));
        Events events = driver->events();
        EXPECT_EQ(events.back(), "error:ENHANCE_YOUR_CALM");
        // Too many CONTINUATION frames give the same HTTP/2 error, so this code is what shows that
        // the list size was the cause.
        EXPECT_EQ(driver->error().tazu_code, TAZU_ERROR_HTTP_HEADER_LIST_TOO_LARGE);
        EXPECT_LT(growth(), c.maxGrowth);
    }
}

TEST_F(H2DecoderLimits, OneHugeFieldFailsBeforeItIsCollected) {
    struct Case {
        const char *name;
        std::string block;
    };
    // The million zero bytes hold 8388608 bits, or 1677721 five-bit codes with 3 zero bits left
    // over. Those would be invalid padding, so the wanted error also shows that the limit strikes
    // before the string's end.
    std::string huffman = hpackString(std::string(1024 * 1024, '\0')); // 1.6 million '0's of 5 bits
    // The top bit of a string's first length byte marks it as Huffman coded. Setting it leaves the
    // 7-bit length prefix as it was.
    huffman[0] = static_cast<char>(huffman[0] | 0x80);
    // A raw string states its size up front, so it can be refused before any of its value is read.
    // A Huffman string states only its encoded size; here every 5 bits become a byte, so the text
    // is larger than the input.
    const Case cases[] = {
        {"raw: its length alone", longLit("x-big", std::string(1024 * 1024, 'v'))},
        {"Huffman: as it decodes", std::string("\x00\x01n", 3) + huffman},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        EXPECT_FALSE(driver->feed(headerFrames(1, kStatus200 + c.block, 16384)));
        EXPECT_EQ(driver->events().back(), "error:ENHANCE_YOUR_CALM");
        // 144 KiB, far below the 1 MiB value, so a decoder that gathered the field before checking
        // it would fail here.
        EXPECT_LT(growth(), 2 * 64 * 1024 + 16 * 1024);
    }
}

// The counterpart of the oversized list: 150 cookies of 1000 bytes exceed the default 64 KiB but
// fit within 256 KiB, so the setter must raise the limit for collected cookies too.
TEST_F(H2DecoderLimits, AListWithinALargerSettingPasses) {
    start();
    tazu_h2_decoder_set_setting_max_header_list_size(driver->get(), 256 * 1024);
    std::string block = kStatus200;
    for (int i = 0; i < 150; ++i)
        block += longLit("cookie", std::string(1000, 'c'));
    ASSERT_TRUE(driver->feed(headerFrames(1, block, 16384)));
    Events events = driver->events();
    // The opening SETTINGS, the block's start, :status, one joined cookie and the block's end.
    // ASSERT guards the index used next.
    ASSERT_EQ(events.size(), 5u);
    // Only the length is compared: 150000 bytes of values plus 149 separators of two bytes, "; ",
    // make 150298 after the prefix. A lost cookie or a trailing separator would change it.
    EXPECT_EQ(events[3].size(), std::string("header:1:main:cookie=").size() + 150 * 1000 + 149 * 2);
}

} // namespace httptest::h2decoder
