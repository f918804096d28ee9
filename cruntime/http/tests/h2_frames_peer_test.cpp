// The frame codec against python3-hyperframe: every frame type written by our encoder is parsed there (header blocks
// decoded by python3-hpack), and frames built there are read by our decoder, whole and one byte at a time.
#include "h2_support.h"

#include "platform/testing/Python.h"

#include <tazu/io/stream.h>

#include <sstream>
#include <string>
#include <vector>

namespace httptest::h2framespeer {

// Prints one line per frame: its class, stream, flags and fields; after the last fragment of a header block, "block"
// with the fields python3-hpack decodes from it (long values as their length).
constexpr const char *kParseFrames = R"PY(
import sys, hpack
from hyperframe.frame import Frame
data = open(sys.argv[1], 'rb').read()
decoder = hpack.Decoder()
blocks = {}
at = 0
while at < len(data):
    frame, length = Frame.parse_frame_header(memoryview(data[at:at + 9]))
    frame.parse_body(memoryview(data[at + 9:at + 9 + length]))
    at += 9 + length
    words = [type(frame).__name__, str(frame.stream_id), ','.join(sorted(frame.flags)) or '-']
    for name in ('pad_length', 'depends_on', 'exclusive', 'stream_weight', 'error_code', 'promised_stream_id',
                 'last_stream_id', 'window_increment'):
        if hasattr(frame, name):
            words.append('%s=%s' % (name, getattr(frame, name)))
    if hasattr(frame, 'settings'):
        words.append('settings=' + ','.join('%d:%d' % kv for kv in sorted(frame.settings.items())))
    if hasattr(frame, 'opaque_data'):
        words.append('opaque=' + frame.opaque_data.hex())
    if hasattr(frame, 'additional_data'):
        words.append('debug=' + frame.additional_data.decode())
    if type(frame).__name__ == 'DataFrame':
        words.append('data=' + frame.data.decode())
    print(' '.join(words))
    if type(frame).__name__ in ('HeadersFrame', 'PushPromiseFrame', 'ContinuationFrame'):
        blocks[frame.stream_id] = blocks.get(frame.stream_id, b'') + frame.data
        if 'END_HEADERS' in frame.flags:
            fields = decoder.decode(blocks.pop(frame.stream_id))
            print('block', ';'.join('%s=%s' % (n, v if len(v) < 40 else 'len%d' % len(v)) for n, v in fields))
if at != len(data):
    sys.exit('trailing bytes')
)PY";

// A newline at the very end adds no empty last element, so the result matches the printed lines
// one to one; an empty line in the middle is kept as "".
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// One encoder and one growing byte string serve a whole test: write() and writeData() append in
// call order, and the script reads the result from front to back. HPACK is stateful, as a header
// block may refer to entries added by earlier ones, so the blocks must be decoded in the order
// this encoder wrote them, by a single decoder, as the script does.
class H2FramePeers : public HttpLibrary {
protected:
    void SetUp() override {
        HttpLibrary::SetUp();
        tazu_h2_frame_encoder_init(&encoder, tazu_default_allocator(), this);
    }
    void TearDown() override {
        tazu_h2_frame_encoder_clean_up(&encoder);
        HttpLibrary::TearDown();
    }
    // Takes the frame over and destroys it at the end, so callers build it inline and keep no
    // pointer. A null frame, from a constructor that refused its arguments, fails with the last
    // error's name. The assertions return from this helper, not from the test that called it.
    void write(tazu_h2_frame *frame) {
        ASSERT_NE(frame, nullptr) << errorName(tazu_last_error());
        // A single call has to finish the frame, so the buffer must hold the largest one written
        // here: a header block of a little over 20000 bytes, plus a 9-byte prefix for each of its
        // two frames.
        std::string storage(64 * 1024, '\0');
        tazu_byte_buf out = tazu_byte_buf_from_empty_array(storage.data(), storage.size());
        bool complete = false;
        ASSERT_EQ(tazu_h2_encode_frame(&encoder, frame, &out, &complete), 0);
        ASSERT_TRUE(complete);
        bytes += str(out);
        tazu_h2_frame_destroy(frame);
    }
    // DATA has its own path because its payload is read from a stream during encoding and is
    // charged to two windows. With pad 2, "hello" takes 9 + 1 + 5 + 2 = 17 bytes, the 1 being the
    // Pad Length field.
    void writeData(uint32_t stream, const std::string &body, bool endStream, uint8_t pad) {
        tazu_byte_cursor c = cursor(body);
        tazu_input_stream *input = tazu_input_stream_new_from_cursor(tazu_default_allocator(), &c);
        // Both windows start again at 65535, HTTP/2's initial size, on each call, so what one DATA
        // frame uses is not carried over to the next.
        int32_t window = 65535;
        size_t connection = 65535;
        bool complete = false;
        bool stalled = false;
        std::string storage(1024, '\0');
        tazu_byte_buf out = tazu_byte_buf_from_empty_array(storage.data(), storage.size());
        ASSERT_EQ(
            tazu_h2_encode_data_frame(
                &encoder, stream, input, endStream, pad, &window, &connection, &out, &complete, &stalled),
            0);
        EXPECT_TRUE(complete);
        bytes += str(out);
        tazu_input_stream_release(input);
    }
    // The caller owns the returned list and releases it after the frame built from it has been
    // written.
    tazu_http_headers *headers(const std::vector<std::pair<std::string, std::string>> &fields) {
        tazu_http_headers *h = tazu_http_headers_new(tazu_default_allocator());
        for (const auto &[name, value] : fields)
            EXPECT_EQ(tazu_http_headers_add(h, cursor(name), cursor(value)), 0);
        return h;
    }

    tazu_h2_frame_encoder encoder{};
    std::string bytes;
};

TEST_F(H2FramePeers, HyperframeParsesEveryFrameWeWrite) {
    tazu_allocator *a = tazu_default_allocator();
    const tazu_http2_setting settings[] = {
        {TAZU_HTTP2_SETTINGS_HEADER_TABLE_SIZE, 8192},
        {TAZU_HTTP2_SETTINGS_ENABLE_PUSH, 0},
        {TAZU_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 1000000},
        {TAZU_HTTP2_SETTINGS_MAX_HEADER_LIST_SIZE, 65536},
    };
    write(tazu_h2_frame_new_settings(a, settings, std::size(settings), false));
    write(tazu_h2_frame_new_settings(a, nullptr, 0, true));

    tazu_http_headers *request = headers(
        {{":method", "GET"},
         {":scheme", "https"},
         {":path", "/p"},
         {":authority", "example.com"},
         {"user-agent", "quorvel"}});
    // An exclusive dependency on stream 3. The weight byte goes out as it stands and hyperframe
    // reports the same 15, which HTTP/2 reads as a weight of 16. Together with the padding of 3 it
    // puts both PADDED and PRIORITY on the frame.
    tazu_h2_frame_priority_settings priority{3, true, 15};
    write(tazu_h2_frame_new_headers(a, 1, request, false, 3, &priority));
    tazu_http_headers_release(request);

    // Raw, so that the block needs a CONTINUATION.
    tazu_hpack_encoder_set_huffman_mode(&encoder.hpack, TAZU_HPACK_HUFFMAN_NEVER);
    // In Huffman code a 'b' takes 6 bits, so the value would shrink to 15000 bytes and fit into
    // one frame. Raw, its 20000 bytes exceed the 16384 that a frame carries by default.
    tazu_http_headers *big = headers({{":method", "POST"}, {"x-big", std::string(20000, 'b')}});
    write(tazu_h2_frame_new_headers(a, 3, big, true, 0, nullptr));
    tazu_hpack_encoder_set_huffman_mode(&encoder.hpack, TAZU_HPACK_HUFFMAN_SMALLEST);
    tazu_http_headers_release(big);

    writeData(1, "hello", true, 2);
    // Stream 3 was already ended by its HEADERS, yet this goes through: the encoder works frame by
    // frame and does not track stream states. The empty body still produces a frame, since
    // END_STREAM needs one to travel on.
    writeData(3, "", true, 0);
    tazu_h2_frame_priority_settings dependency{1, false, 200};
    write(tazu_h2_frame_new_priority(a, 5, &dependency));
    write(tazu_h2_frame_new_rst_stream(a, 3, TAZU_HTTP2_ERR_CANCEL));
    tazu_http_headers *promise =
        headers({{":method", "GET"}, {":scheme", "https"}, {":path", "/pushed"}, {":authority", "example.com"}});
    // Sent on stream 1, reserving stream 2. The script collects the block under stream 1, the
    // stream of the frame, not under the promised one.
    write(tazu_h2_frame_new_push_promise(a, 1, 2, promise, 1));
    tazu_http_headers_release(promise);
    const uint8_t opaque[8] = {'p', 'i', 'n', 'g', 'p', 'o', 'n', 'g'};
    write(tazu_h2_frame_new_ping(a, false, opaque));
    write(tazu_h2_frame_new_ping(a, true, opaque));
    write(tazu_h2_frame_new_goaway(a, 5, TAZU_HTTP2_ERR_ENHANCE_YOUR_CALM, cursor("calm down")));
    write(tazu_h2_frame_new_window_update(a, 0, 65536));
    // This is 2^31 - 1, the largest increment the 31-bit field can hold.
    write(tazu_h2_frame_new_window_update(a, 1, 2147483647u));

    auto result = testsupport::runPython(kParseFrames, bytes);
    // The script exits with a non-zero status when a frame does not parse, a block does not decode
    // or bytes are left over, so a wrong length in a prefix can show up here before the lines are
    // compared.
    ASSERT_EQ(result.status, 0) << result.out;
    // Eighteen lines: the fourteen calls above made fifteen frames, as the large block was split
    // in two, and three header blocks were decoded. For stream 3, END_STREAM sits on the HEADERS
    // and END_HEADERS on the CONTINUATION that finishes the block.
    const std::vector<std::string> want = {
        "SettingsFrame 0 - settings=1:8192,2:0,4:1000000,6:65536",
        "SettingsFrame 0 ACK settings=",
        "HeadersFrame 1 END_HEADERS,PADDED,PRIORITY pad_length=3 depends_on=3 exclusive=True stream_weight=15",
        "block :method=GET;:scheme=https;:path=/p;:authority=example.com;user-agent=quorvel",
        "HeadersFrame 3 END_STREAM pad_length=0 depends_on=0 exclusive=False stream_weight=0",
        "ContinuationFrame 3 END_HEADERS",
        "block :method=POST;x-big=len20000",
        "DataFrame 1 END_STREAM,PADDED pad_length=2 data=hello",
        "DataFrame 3 END_STREAM pad_length=0 data=",
        "PriorityFrame 5 - depends_on=1 exclusive=False stream_weight=200",
        "RstStreamFrame 3 - error_code=8",
        "PushPromiseFrame 1 END_HEADERS,PADDED pad_length=1 promised_stream_id=2",
        "block :method=GET;:scheme=https;:path=/pushed;:authority=example.com",
        "PingFrame 0 - opaque=70696e67706f6e67",
        "PingFrame 0 ACK opaque=70696e67706f6e67",
        "GoAwayFrame 0 - error_code=11 last_stream_id=5 debug=calm down",
        "WindowUpdateFrame 0 - window_increment=65536",
        "WindowUpdateFrame 1 - window_increment=2147483647",
    };
    EXPECT_EQ(lines(result.out), want);
}

// Builds frames with hyperframe (header blocks by python3-hpack) and prints them as hex.
constexpr const char *kBuildFrames = R"PY(
import sys, hpack
from hyperframe.frame import *
encoder = hpack.Encoder()
big = encoder.encode([(':status', '200'), ('x-big', 'v' * 30000)])
frames = [
    SettingsFrame(0, settings={SettingsFrame.HEADER_TABLE_SIZE: 4096, SettingsFrame.MAX_CONCURRENT_STREAMS: 100}),
    SettingsFrame(0, flags=['ACK']),
    HeadersFrame(1, data=encoder.encode([(':status', '200'), ('content-type', 'text/plain'), ('cookie', 'a=1'),
                                         ('cookie', 'b=2')]),
                 flags=['END_HEADERS', 'PADDED', 'PRIORITY'], pad_length=5, depends_on=3, stream_weight=10,
                 exclusive=True),
    DataFrame(1, data=b'hello world', flags=['PADDED'], pad_length=7),
    DataFrame(1, data=b'!', flags=['END_STREAM']),
    HeadersFrame(3, data=big[:16384]),
    ContinuationFrame(3, data=big[16384:], flags=['END_HEADERS']),
    HeadersFrame(3, data=encoder.encode([('x-status', '0')]), flags=['END_HEADERS', 'END_STREAM']),
    PushPromiseFrame(1, promised_stream_id=2, flags=['END_HEADERS'],
                     data=encoder.encode([(':method', 'GET'), (':path', '/style.css'), (':scheme', 'https'),
                                          (':authority', 'example.com')])),
    PriorityFrame(5, depends_on=1, stream_weight=200),
    RstStreamFrame(5, error_code=8),
    PingFrame(0, opaque_data=b'12345678'),
    PingFrame(0, opaque_data=b'abcdefgh', flags=['ACK']),
    GoAwayFrame(0, last_stream_id=5, error_code=11, additional_data=b'calm down'),
    WindowUpdateFrame(0, window_increment=65536),
    WindowUpdateFrame(1, window_increment=1),
]
# An unknown type, by hand: ExtensionFrame writes its body without counting it.
print((b''.join(f.serialize() for f in frames) + bytes.fromhex('000064fa0000000000') + b'x' * 100).hex())
)PY";

// The large block on stream 3 is cut at byte 16384 by the script, and its long value must still
// come out as one header event. The second block on that stream has no :status and ends the
// stream, so it is reported as trailing.
TEST_F(H2FramePeers, WeReadFramesHyperframeBuilds) {
    auto result = testsupport::runPython(kBuildFrames);
    ASSERT_EQ(result.status, 0) << result.out;
    const std::string input = unhex(result.out);
    // Padding counts towards the length: 11 bytes of data, 1 for the Pad Length field and 7 of
    // padding give len=19, and pad=8 is the last two together. The two cookie fields come out as
    // one, joined by "; ". The promise was encoded with its path second, but the path is reported
    // last. PRIORITY and the frame of unknown type 0xfa lead to no event.
    const std::vector<std::string> want = {
        "settings:1=4096,3=100",
        "settings-ack",
        "headers:1",
        "header:1:main::status=200",
        "header:1:main:content-type=text/plain",
        "header:1:main:cookie=a=1; b=2",
        "end-headers:1:main",
        "data-begin:1:len=19:pad=8",
        "data:1:hello world",
        "data-end:1",
        "data-begin:1:len=1:pad=0:end",
        "data:1:!",
        "data-end:1",
        "end-stream:1",
        "headers:3",
        "header:3:main::status=200",
        "header:3:main:x-big=" + std::string(30000, 'v'),
        "end-headers:3:main",
        "headers:3",
        "header:3:trailing:x-status=0",
        "end-headers:3:trailing",
        "end-stream:3",
        "promise:1:2",
        "promise-header:1::method=GET",
        "promise-header:1::scheme=https",
        "promise-header:1::authority=example.com",
        "promise-header:1::path=/style.css",
        "end-promise:1",
        "rst:5:8",
        "ping:3132333435363738",
        "ping-ack:6162636465666768",
        "goaway:5:11:calm down",
        "window:0:65536",
        "window:1:1",
    };
    H2DecoderDriver whole;
    ASSERT_TRUE(whole.feed(input)) << ::testing::PrintToString(whole.events());
    EXPECT_EQ(whole.events(), want);

    // With one byte per feed, prefixes, header blocks and payloads are cut at every possible
    // place. The same list is expected, with "hello world" as a single data event although it
    // arrives in eleven feeds.
    H2DecoderDriver bytewise;
    for (char c : input)
        ASSERT_TRUE(bytewise.feed(std::string(1, c)));
    EXPECT_EQ(bytewise.events(), want);
}

} // namespace httptest::h2framespeer
