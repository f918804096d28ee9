/*
 * Checks the bytes the HTTP/1 encoder writes, the messages it refuses and the errors it reports
 * midway. Most tests build a message, hand it to an EncoderDriver and compare the result of
 * encode(), often repeating this over several buffer sizes, because the split into calls must not
 * show in the output. Faults in the head are expected when the message is built, whereas a body or
 * chunk that does not match its declared length is found while encoding. The chunked body test
 * also feeds the output to the decoder, and the last two tests call the chunk and encoder
 * functions directly to check extensions and the order of calls.
 */
#include "h1_decoder_support.h"
#include "h1_encoder_support.h"

#include <string>
#include <vector>

namespace {

using httptest::BodyStream;
using httptest::cursor;
using httptest::EncoderDriver;
using httptest::HttpLibrary;
using httptest::request;
using httptest::response;
using Headers = std::vector<std::pair<std::string, std::string>>;

class H1Encoder : public HttpLibrary {};

// Output buffers from the smallest that holds the last-chunk line up: the bytes never depend on how much room each
// call had.
const size_t kBufferSizes[] = {3, 4, 7, 64, 4096};

// Runs each case once per buffer size and expects the same bytes, no error and one successful
// completion per user chunk.
TEST_F(H1Encoder, MessagesByteForByte) {
    struct Case {
        const char *name;
        // The stream is a parameter because the loop makes a new one for each run; cases without a
        // body ignore it.
        std::function<httptest::MessagePtr(BodyStream &)> build;
        bool isResponse;
        bool answersHead;
        std::string body;
        std::vector<httptest::ChunkSpec> chunks;
        std::string want;
    };
    const Case cases[] = {
        {"request without body",
         [](BodyStream &) {
             // Fields come out in the order they were added, and with neither a length nor chunked
             // the message ends at the blank line.
             return request("GET", "/a?b=c", {{"Host", "example.com"}, {"Accept", "*/*"}});
         },
         false,
         false,
         "",
         {},
         "GET /a?b=c HTTP/1.1\r\nHost: example.com\r\nAccept: */*\r\n\r\n"},
        {"request with content-length",
         [](BodyStream &b) {
             // "hello world" is 11 bytes, so the stream ends exactly where the declared length
             // does.
             return request("PUT", "/x", {{"Content-Length", "11"}}, b.get());
         },
         false,
         false,
         "hello world",
         {},
         "PUT /x HTTP/1.1\r\nContent-Length: 11\r\n\r\nhello world"},
        {"request with user chunks, extensions and no trailer",
         [](BodyStream &) {
             // Chunked without a body stream makes the encoder wait for user chunks. The first has
             // 300 bytes, which is 12C in hexadecimal (256 + 32 + 12), with its extensions after
             // the size in the order given. The empty chunk is the last one: it gives the 0 line,
             // and a bare CR LF follows because there is no trailer.
             return request("POST", "/up", {{"Transfer-Encoding", "gzip, chunked"}});
         },
         false,
         false,
         "",
         {{std::string(300, 'z'), {{"a", "1"}, {"b", "2"}}}, {"abc", {}}, {"", {}}},
         "POST /up HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n12C;a=1;b=2\r\n" + std::string(300, 'z') +
             "\r\n3\r\nabc\r\n0\r\n\r\n"},
        {"response with its reason phrase",
         [](BodyStream &b) {
             // No reason phrase is given here; the encoder finds "Not Found" from the status.
             return response(404, {{"Content-Length", "4"}}, b.get());
         },
         true,
         false,
         "gone",
         {},
         "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"},
        {"response with an unknown status has an empty reason",
         [](BodyStream &) { return response(799, {}); },
         true,
         false,
         "",
         {},
         "HTTP/1.1 799 \r\n\r\n"},
        {"status below 100 keeps three digits",
         [](BodyStream &) { return response(7, {}); },
         true,
         false,
         "",
         {},
         "HTTP/1.1 007 \r\n\r\n"},
        {"204 with content-length 0",
         [](BodyStream &) {
             // A length of 0 is accepted on a 204, unlike the chunked 204 and the 101 with length
             // 1 in the next test.
             return response(204, {{"Content-Length", "0"}});
         },
         true,
         false,
         "",
         {},
         "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n"},
        {"304 keeps its content-length and sends no body",
         [](BodyStream &b) {
             // The length describes the body that a 200 would have had, so it stays in the head.
             // The stream is left unsent, and that must not count as a length error.
             return response(304, {{"Content-Length", "5"}}, b.get());
         },
         true,
         false,
         "hello",
         {},
         "HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\n"},
        {"answer to HEAD keeps its fields and sends no body",
         [](BodyStream &b) {
             // Here the bodyless rule comes from answersHead, not from the status: the same 200
             // without it would send "hello".
             return response(200, {{"Content-Length", "5"}}, b.get());
         },
         true,
         true,
         "hello",
         {},
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"},
        {"answer to HEAD with chunked waits for no chunk",
         [](BodyStream &) {
             // An ordinary chunked response would wait for chunks here, and with none pending
             // encode() would report -1. The error of 0 checked below shows that this one finishes
             // after its head.
             return response(200, {{"Transfer-Encoding", "chunked"}});
         },
         true,
         true,
         "",
         {},
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"},
        {"body stream known to be empty",
         [](BodyStream &b) { return request("POST", "/", {}, b.get()); },
         false,
         false,
         "",
         {},
         "POST / HTTP/1.1\r\n\r\n"},
    };
    for (const auto &c : cases) {
        for (size_t size : kBufferSizes) {
            SCOPED_TRACE(std::string(c.name) + ", buffer " + std::to_string(size));
            // Made anew for each size, since encoding uses the stream up. The order of these
            // locals matters too: the driver is destroyed first, then the message, and the stream
            // they refer to last.
            BodyStream body(c.body);
            auto message = c.build(body);
            EncoderDriver driver;
            ASSERT_EQ(
                c.isResponse ? driver.buildResponse(message.get(), c.answersHead) : driver.buildRequest(message.get()),
                0)
                << httptest::errorName(tazu_last_error());
            // A copy, because encode() empties the driver's queue and the same case runs again
            // with the next size.
            driver.pendingChunks.assign(c.chunks.begin(), c.chunks.end());
            int error = 0;
            EXPECT_EQ(driver.encode(size, &error), c.want);
            EXPECT_EQ(error, 0);
            // One zero per chunk, so a chunk that completed twice, or never, fails here; cases
            // without chunks expect an empty list.
            EXPECT_EQ(driver.completions, std::vector<int>(c.chunks.size(), 0));
        }
    }
}

// Refusal has to come from the build step, before any output exists that a peer could have
// received.
TEST_F(H1Encoder, MessagesRefusedWhenBuilt) {
    struct Case {
        const char *name;
        std::function<httptest::MessagePtr(BodyStream &)> build;
        bool isResponse;
        int wantError;
        // False makes the stream's length call fail. The build must then report an invalid body
        // stream and not pass on the stream's own error.
        bool lengthKnown = true;
        std::string body = "";
    };
    const Case cases[] = {
        {"no method", [](BodyStream &) { return request("", "/", {}); }, false, TAZU_ERROR_HTTP_INVALID_METHOD},
        {"method that is no token",
         [](BodyStream &) { return request("GE T", "/", {}); },
         false,
         TAZU_ERROR_HTTP_INVALID_METHOD},
        {"no path", [](BodyStream &) { return request("GET", "", {}); }, false, TAZU_ERROR_HTTP_INVALID_PATH},
        {"path with a space",
         [](BodyStream &) { return request("GET", "/a b", {}); },
         false,
         TAZU_ERROR_HTTP_INVALID_PATH},
        {"header name that is no token",
         [](BodyStream &) {
             return request("GET", "/", {{"Bad Name", "x"}});
         },
         false,
         TAZU_ERROR_HTTP_INVALID_HEADER_NAME},
        {"header value that would start another header",
         [](BodyStream &) {
             // Written out as it is, this value would end its line after "a" and put X-Injected on
             // a line of its own.
             return request("GET", "/", {{"X-A", "a\r\nX-Injected: b"}});
         },
         false,
         TAZU_ERROR_HTTP_INVALID_HEADER_VALUE},
        {"content-length that is no number",
         [](BodyStream &) {
             // The whole value has to be a number; leading digits are not enough.
             return request("GET", "/", {{"Content-Length", "5x"}});
         },
         false,
         TAZU_ERROR_HTTP_INVALID_HEADER_VALUE},
        {"gzip alone",
         [](BodyStream &) {
             // Without chunked as the final coding, nothing in the request would tell the receiver
             // where the body ends.
             return request("POST", "/", {{"Transfer-Encoding", "gzip"}});
         },
         false,
         TAZU_ERROR_HTTP_INVALID_HEADER_VALUE},
        {"chunked then gzip",
         [](BodyStream &) {
             // Chunked is present but not last, so it would no longer mark the end of the body.
             return request("POST", "/", {{"Transfer-Encoding", "chunked, gzip"}});
         },
         false,
         TAZU_ERROR_HTTP_INVALID_HEADER_VALUE},
        {"chunked then another field",
         [](BodyStream &) {
             // In HTTP, fields of the same name form one list in their order, so this means the
             // same as "chunked, gzip" above.
             return request("POST", "/", {{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "gzip"}});
         },
         false,
         TAZU_ERROR_HTTP_INVALID_HEADER_VALUE},
        {"empty coding",
         [](BodyStream &) {
             // The list does end in chunked, so it is the empty element between the commas that is
             // refused.
             return request("POST", "/", {{"Transfer-Encoding", "gzip, , chunked"}});
         },
         false,
         TAZU_ERROR_HTTP_INVALID_HEADER_VALUE},
        {"empty transfer-encoding",
         [](BodyStream &) {
             return request("POST", "/", {{"Transfer-Encoding", ""}});
         },
         false,
         TAZU_ERROR_HTTP_INVALID_HEADER_VALUE},
        {"chunked with content-length 0",
         [](BodyStream &) {
             // Even a length of 0 clashes with chunked. Both values are valid alone, hence the
             // error about the field and not about its value.
             return request("POST", "/", {{"Transfer-Encoding", "chunked"}, {"Content-Length", "0"}});
         },
         false,
         TAZU_ERROR_HTTP_INVALID_HEADER_FIELD},
        {"length without a body",
         [](BodyStream &) {
             // Three bytes are promised and there is no stream to supply them; this is noticed now
             // and not halfway through sending.
             return request("POST", "/", {{"Content-Length", "3"}});
         },
         false,
         TAZU_ERROR_HTTP_MISSING_BODY_STREAM},
        {"body without length or chunked",
         [](BodyStream &b) { return request("POST", "/", {}, b.get()); },
         false,
         TAZU_ERROR_HTTP_INVALID_BODY_STREAM,
         true,
         "data"},
        {"body of unknown length without length or chunked",
         [](BodyStream &b) { return request("POST", "/", {}, b.get()); },
         false,
         TAZU_ERROR_HTTP_INVALID_BODY_STREAM,
         false,
         ""},
        {"body with content-length 0",
         [](BodyStream &b) {
             // The length says there is no body while the stream holds 4 bytes. An empty stream is
             // treated differently: the test above accepts one even without a length.
             return request("POST", "/", {{"Content-Length", "0"}}, b.get());
         },
         false,
         TAZU_ERROR_HTTP_INVALID_BODY_STREAM,
         true,
         "data"},
        {"response without status",
         [](BodyStream &) { return response(-1, {}); },
         true,
         TAZU_ERROR_HTTP_INVALID_STATUS_CODE},
        {"204 with chunked",
         [](BodyStream &) {
             // A 204 has no body, so there is nothing for a transfer coding to frame.
             return response(204, {{"Transfer-Encoding", "chunked"}});
         },
         true,
         TAZU_ERROR_HTTP_INVALID_HEADER_FIELD},
        {"101 with a length",
         [](BodyStream &) {
             // A 101 ends at its blank line, after which the connection speaks another protocol,
             // so a byte promised here could never be sent as a body.
             return response(101, {{"Content-Length", "1"}});
         },
         true,
         TAZU_ERROR_HTTP_INVALID_HEADER_FIELD},
        {"204 with a body",
         [](BodyStream &b) { return response(204, {}, b.get()); },
         true,
         TAZU_ERROR_HTTP_INVALID_BODY_STREAM,
         true,
         "x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BodyStream body(c.body, c.lengthKnown);
        auto message = c.build(body);
        EncoderDriver driver;
        // answersHead keeps its default of false, so no response is excused from the body rules as
        // an answer to HEAD.
        EXPECT_EQ(c.isResponse ? driver.buildResponse(message.get()) : driver.buildRequest(message.get()), c.wantError)
            << httptest::errorName(tazu_last_error());
        // Nothing is left behind for a refused message.
        EXPECT_EQ(driver.message().outgoing_head_buf.buffer, nullptr);
        EXPECT_EQ(driver.message().body, nullptr);
    }
}

// Declares 5 bytes over streams of 7, 3 and 5. Both too many and too few are errors, since either
// would make the receiver misread where the next message starts.
TEST_F(H1Encoder, BodyStreamsMustMatchTheirLength) {
    struct Case {
        const char *name;
        std::string body;
        int wantError;
    } cases[] = {
        {"seven bytes for five", "1234567", TAZU_ERROR_HTTP_OUTGOING_STREAM_LENGTH_INCORRECT},
        {"three bytes for five", "123", TAZU_ERROR_HTTP_OUTGOING_STREAM_LENGTH_INCORRECT},
        {"five bytes for five", "12345", 0},
    };
    for (const auto &c : cases) {
        for (size_t size : kBufferSizes) {
            SCOPED_TRACE(std::string(c.name) + ", buffer " + std::to_string(size));
            BodyStream body(c.body);
            auto message = request("PUT", "/", {{"Content-Length", "5"}}, body.get());
            EncoderDriver driver;
            // The build succeeds even for the wrong lengths, although the stream could tell its
            // size; the mismatch comes up during encode().
            ASSERT_EQ(driver.buildRequest(message.get()), 0);
            int error = 0;
            std::string out = driver.encode(size, &error);
            EXPECT_EQ(error, c.wantError);
            // Never a byte past the declared length.
            EXPECT_LE(out.size(), std::string("PUT / HTTP/1.1\r\nContent-Length: 5\r\n\r\n12345").size());
        }
    }

    BodyStream failing("abc");
    // The declared length of 3 fits "abc", so the error can come from the failing read alone, and
    // it must reach the caller unchanged.
    failing.failReads = true;
    auto message = request("PUT", "/", {{"Content-Length", "3"}}, failing.get());
    EncoderDriver driver;
    ASSERT_EQ(driver.buildRequest(message.get()), 0);
    int error = 0;
    driver.encode(4096, &error);
    EXPECT_EQ(error, TAZU_IO_STREAM_READ_FAILED);
}

// Here the encoder cuts the chunks itself from a body stream, so their number depends on the
// buffer size. For that reason the test compares the decoded content instead of fixed bytes.
TEST_F(H1Encoder, ChunkedBodyStreamIsFramedInPlace) {
    std::string content = httptest::randomBytes(10000, 3);
    // The three smaller sizes cannot hold 10000 bytes, so the body has to be split into several
    // chunks; 65536 has room for all of it at once. The smallest, 128, is one above the size
    // refused at the end of this test.
    for (size_t size : {size_t(128), size_t(200), size_t(1000), size_t(65536)}) {
        SCOPED_TRACE(size);
        BodyStream body(content);
        auto message = request("POST", "/", {{"Transfer-Encoding", "chunked"}}, body.get());
        EncoderDriver driver;
        ASSERT_EQ(driver.buildRequest(message.get()), 0);
        int error = 0;
        std::string out = driver.encode(size, &error);
        ASSERT_EQ(error, 0);
        // Every chunk's size is eight upper-case hexadecimal digits.
        std::string head = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
        ASSERT_EQ(out.substr(0, head.size()), head);
        // Looks at the first chunk, whose size starts right after the head; the later ones are
        // checked through the decoder.
        EXPECT_EQ(out.substr(head.size(), 8).find_first_not_of("0123456789ABCDEF"), std::string::npos);
        // The 0 line and the blank line make up the last 5 bytes, with no trailer between them.
        EXPECT_EQ(out.substr(out.size() - 5), "0\r\n\r\n");
        // And our decoder reads back what was sent.
        httptest::DecoderDriver decoder(true);
        ASSERT_TRUE(decoder.feed(out));
        auto events = decoder.events();
        // The body is the third event and "done" comes after it, so there are at least four.
        // ASSERT stops the test here, before the indexing below could run past the end.
        ASSERT_GE(events.size(), 4u);
        // A plain comparison inside EXPECT_TRUE keeps a failure from printing 10000 random bytes.
        EXPECT_TRUE(events[2] == "body:" + content);
        EXPECT_EQ(events.back(), "done");
    }

    BodyStream small("hello");
    auto message = request("POST", "/", {{"Transfer-Encoding", "chunked"}}, small.get());
    EncoderDriver exact;
    ASSERT_EQ(exact.buildRequest(message.get()), 0);
    int error = 0;
    // The size is padded to eight digits, 00000005, whereas a user chunk of the same data would
    // start with a bare 5.
    EXPECT_EQ(
        exact.encode(4096, &error),
        "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n00000005\r\nhello\r\n0\r\n\r\n");

    // An empty output buffer too small for a chunk is an error, not a stall.
    BodyStream other("hello");
    auto again = request("POST", "/", {{"Transfer-Encoding", "chunked"}}, other.get());
    EncoderDriver tooSmall;
    ASSERT_EQ(tooSmall.buildRequest(again.get()), 0);
    // The 47-byte head fits in 127 bytes, and so would this chunk: 8 digits, CR LF, 5 bytes and CR
    // LF make 17. The refusal therefore depends on the size of the buffer and not on how little
    // data is left.
    tooSmall.encode(127, &error);
    EXPECT_EQ(error, TAZU_ERROR_INVALID_STATE);
}

// First checks where the trailer's fields appear in the output, then which fields may not be in a
// trailer at all.
TEST_F(H1Encoder, TrailersFollowTheLastChunk) {
    tazu_http_headers *fields = tazu_http_headers_new(tazu_default_allocator());
    ASSERT_EQ(tazu_http_headers_add(fields, cursor("X-Checksum"), cursor("abc")), 0);
    ASSERT_EQ(tazu_http_headers_add(fields, cursor("X-Count"), cursor("2")), 0);
    tazu_h1_trailer *trailer = tazu_h1_trailer_new(tazu_default_allocator(), fields);
    ASSERT_NE(trailer, nullptr);
    for (size_t size : kBufferSizes) {
        SCOPED_TRACE(size);
        auto message = request("POST", "/", {{"Transfer-Encoding", "chunked"}});
        EncoderDriver driver;
        ASSERT_EQ(driver.buildRequest(message.get()), 0);
        // Each driver gets a trailer of its own, set after the build and before encoding. The test
        // does not destroy it, unlike the one made above, which never joins a message.
        driver.message().trailer = tazu_h1_trailer_new(tazu_default_allocator(), fields);
        driver.pendingChunks = {{"ab", {}}, {"", {}}};
        int error = 0;
        // The trailer's fields stand between the 0 line and the blank line that ends the message,
        // in the order they were added.
        EXPECT_EQ(
            driver.encode(size, &error),
            "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\nX-Checksum: abc\r\nX-Count: "
            "2\r\n\r\n");
        EXPECT_EQ(error, 0);
    }
    tazu_h1_trailer_destroy(trailer);

    // The first three are well formed but are refused by name, and the lower-case
    // transfer-encoding shows that case does not matter. The last two are refused for their
    // syntax, each with its own error.
    struct Case {
        const char *name;
        const char *value;
        int wantError;
    } refused[] = {
        {"Content-Length", "1", TAZU_ERROR_HTTP_INVALID_HEADER_FIELD},
        {"transfer-encoding", "chunked", TAZU_ERROR_HTTP_INVALID_HEADER_FIELD},
        {"Authorization", "x", TAZU_ERROR_HTTP_INVALID_HEADER_FIELD},
        {"Bad Name", "x", TAZU_ERROR_HTTP_INVALID_HEADER_NAME},
        {"X-Split", "a\r\nb", TAZU_ERROR_HTTP_INVALID_HEADER_VALUE},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        // Without this the fields of earlier cases would stay in the list, and a later case could
        // be refused because of them.
        tazu_http_headers_clear(fields);
        ASSERT_EQ(tazu_http_headers_add(fields, cursor(c.name), cursor(c.value)), 0);
        EXPECT_EQ(tazu_h1_trailer_new(tazu_default_allocator(), fields), nullptr);
        EXPECT_EQ(tazu_last_error(), c.wantError);
    }
    tazu_http_headers_release(fields);
}

// A failing chunk ends the message. The chunk before it has completed with 0, the failing one
// completes with the error, and the one after it is never handed over.
TEST_F(H1Encoder, ChunksCompleteOnceWithTheirOutcome) {
    auto message = request("POST", "/", {{"Transfer-Encoding", "chunked"}});
    EncoderDriver driver;
    ASSERT_EQ(driver.buildRequest(message.get()), 0);
    // The second chunk claims more data than its stream has.
    driver.pendingChunks = {{"ab", {}}, {"x", {}, 4}, {"", {}}};
    int error = 0;
    std::string out = driver.encode(4096, &error);
    EXPECT_EQ(error, TAZU_ERROR_HTTP_OUTGOING_STREAM_LENGTH_INCORRECT);
    EXPECT_EQ(driver.completions, (std::vector<int>{0, TAZU_ERROR_HTTP_OUTGOING_STREAM_LENGTH_INCORRECT}));
    // The failed chunk has left the list as well, so the driver's destructor will not destroy it a
    // second time.
    EXPECT_EQ(driver.chunksLeftInList(), 0u);
    // The empty last chunk is still queued, because the encoder stopped before it asked for a
    // third.
    EXPECT_EQ(driver.pendingChunks.size(), 1u);

    // Without the last chunk the encoder waits, and says so.
    auto waiting = request("POST", "/", {{"Transfer-Encoding", "chunked"}});
    EncoderDriver stalled;
    ASSERT_EQ(stalled.buildRequest(waiting.get()), 0);
    stalled.pendingChunks = {{"ab", {}}};
    // The chunk is written in full, closing CR LF included, before the encoder starts to wait for
    // the next one.
    EXPECT_EQ(stalled.encode(4096, &error), "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n");
    // This -1 is set by the driver when it has no chunk to give; it is not an error raised by the
    // encoder.
    EXPECT_EQ(error, -1);
    EXPECT_EQ(stalled.completions, std::vector<int>{0});
}

TEST_F(H1Encoder, ChunkExtensionsAreChecked) {
    struct Case {
        const char *name;
        std::string key;
        // A std::string, so that a value can hold a NUL: that case passes its length of 2, since
        // the bare literal would be cut to "1".
        std::string value;
        bool ok;
    } cases[] = {
        {"token and value", "name", "value", true},
        {"quoted value", "name", "\"a b\"", true},
        {"empty value", "flag", "", true},
        {"CR LF in the value", "a", "1\r\nX-Injected: y", false},
        {"NUL in the value", "a", std::string("1\0", 2), false},
        {"key that is no token", "a b", "1", false},
        {"empty key", "", "1", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tazu_http1_chunk_extension extension{cursor(c.key), cursor(c.value)};
        tazu_http1_chunk_options options{};
        // Size 0 makes this a last chunk, which needs no data stream, so the extension is all that
        // can be refused.
        options.chunk_data_size = 0;
        options.extensions = &extension;
        options.num_extensions = 1;
        tazu_h1_chunk *chunk = tazu_h1_chunk_new(tazu_default_allocator(), &options);
        EXPECT_EQ(chunk != nullptr, c.ok);
        if (chunk != nullptr) {
            // The line is ready as soon as the chunk exists. Key and value appear in it unchanged,
            // quotes included, and an empty value keeps its equals sign: "0;flag=".
            EXPECT_EQ(
                httptest::str(tazu_byte_cursor_from_buf(&chunk->chunk_line)), "0;" + c.key + "=" + c.value + "\r\n");
        } else {
            EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
        }
        // Refused cases get here with a null chunk, so this call is relied on to accept null.
        tazu_h1_chunk_destroy(chunk);
    }
}

// Calls the encoder without the driver's loop, in the wrong order first: processing before a
// start, then a second start while a message is in progress.
TEST_F(H1Encoder, OneMessageAtATime) {
    auto message = request("GET", "/", {});
    EncoderDriver driver;
    ASSERT_EQ(driver.buildRequest(message.get()), 0);
    tazu_h1_encoder encoder;
    tazu_h1_encoder_init(&encoder, tazu_default_allocator());
    uint8_t storage[64];
    tazu_byte_buf buf = tazu_byte_buf_from_empty_array(storage, sizeof(storage));
    // The refused call must write nothing, because the same buffer is used below and compared with
    // the message alone.
    EXPECT_EQ(tazu_h1_encoder_process(&encoder, &buf), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_STATE);
    ASSERT_EQ(tazu_h1_encoder_start_message(&encoder, &driver.message(), nullptr), 0);
    // Besides failing, the second start must leave the first message as it was; the output below
    // shows that it did.
    EXPECT_EQ(tazu_h1_encoder_start_message(&encoder, &driver.message(), nullptr), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_STATE);
    // The message is 18 bytes and the buffer holds 64, so one call writes it all, and without a
    // body the message is finished with its head.
    ASSERT_EQ(tazu_h1_encoder_process(&encoder, &buf), 0);
    EXPECT_FALSE(tazu_h1_encoder_is_message_in_progress(&encoder));
    EXPECT_EQ(httptest::str(tazu_byte_cursor_from_buf(&buf)), "GET / HTTP/1.1\r\n\r\n");
    tazu_h1_encoder_clean_up(&encoder);
}

} // namespace
