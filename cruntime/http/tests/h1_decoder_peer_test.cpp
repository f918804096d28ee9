// The decoder on traffic that real peers produced: responses of `python3 -m http.server` and of an HTTP/1.1
// http.server handler, requests of `curl --http1.1`, each decoded to what the peer sent.
#include "h1_decoder_support.h"
#include "peer_support.h"

#include <map>
#include <string>
#include <vector>

namespace {

using httptest::DecoderDriver;
using httptest::HttpLibrary;

// One decoded message rebuilt from the driver's events. The fields are multimaps because a name
// may come more than once. Both flags start false, so a message that was cut short stays
// recognisable.
struct Message {
    std::string startLine; // "200" or "PUT /path"
    std::multimap<std::string, std::string> headers;
    std::multimap<std::string, std::string> trailers;
    std::string body;
    bool bodyEnded = false;
    bool done = false;
};

// Groups the flat event list by message: a request or response event opens a new one, and the
// later events go to the last one opened. An error event has no branch of its own, so it ends in a
// test failure, not in the result.
std::vector<Message> messages(const std::vector<std::string> &events) {
    std::vector<Message> out;
    for (const auto &e : events) {
        auto colon = e.find(':');
        std::string kind = e.substr(0, colon);
        std::string rest = colon == std::string::npos ? "" : e.substr(colon + 1);
        if (kind == "response" || kind == "request") {
            out.emplace_back();
            out.back().startLine = rest;
        } else if (out.empty()) {
            ADD_FAILURE() << "event before any message: " << e;
        } else if (kind == "header") {
            // The name ends at the first '=', so text/html; charset=utf-8 stays whole as a value.
            // Whether a field is a header or a trailer follows from the order alone: trailers are
            // reported after body-end.
            auto eq = rest.find('=');
            (out.back().bodyEnded ? out.back().trailers : out.back().headers)
                .emplace(rest.substr(0, eq), rest.substr(eq + 1));
        } else if (kind == "body") {
            // Appended, not assigned: DecoderDriver::events() flushes the body gathered so far, so
            // a caller that polls it while a body arrives gets several body events for one
            // message.
            out.back().body += rest;
        } else if (kind == "body-end") {
            out.back().bodyEnded = true;
        } else if (kind == "done") {
            out.back().done = true;
        } else {
            ADD_FAILURE() << e;
        }
    }
    return out;
}

// Decodes captured bytes in pieces of varying size, the connection closing after them.
std::vector<Message> decodeCaptured(const std::string &bytes, bool requests, std::vector<bool> head = {}) {
    DecoderDriver driver(requests);
    driver.head = std::move(head);
    for (const auto &piece : httptest::randomPieces(bytes, 7)) {
        if (!driver.feed(piece))
            break;
    }
    // After a failed feed this does nothing. Otherwise it completes a body that has no length, and
    // turns a message cut short into an error event.
    driver.endOfInput();
    auto events = driver.events();
    // Searching from position 0 makes rfind a prefix test. The back() in the failure text is
    // reached only when the list is not empty.
    EXPECT_TRUE(events.empty() || events.back().rfind("error:", 0) != 0) << events.back();
    return messages(events);
}

// Names are compared byte for byte, so callers must spell them as the peer does: Content-type, not
// Content-Type, for the file server. A missing header gives a marker text, which differs from a
// header with an empty value.
std::string header(const Message &m, const std::string &name) {
    auto it = m.headers.find(name);
    return it == m.headers.end() ? "<none>" : it->second;
}

class H1DecoderPeers : public HttpLibrary {};

TEST_F(H1DecoderPeers, PythonFileServerResponses) {
    httptest::TempDir dir;
    // Line ends and bytes of every value in the body: nothing in it may look like framing.
    std::string content = httptest::randomBytes(20000, 1) + "\r\n0\r\n\r\nHTTP/1.1 200 OK\r\n";
    dir.write("data.bin", content);
    // Port 0 lets the system pick a free port, and the pattern reads it from the line the server
    // prints at start; -u keeps that line from waiting in a buffer.
    httptest::PortPeer server(
        {httptest::kPython, "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", dir.path.string(), "0"},
        "port ([0-9]+)");
    ASSERT_NE(server.port, 0u) << server.process.text();

    // head tells the decoder that the answer has no body although its Content-Length is that of
    // the whole file. The 304 case leaves it false, as the status alone must be enough there. The
    // date in 2100 is later than the file's own, which makes the server answer 304.
    struct Case {
        const char *name;
        std::string request;
        bool head;
        std::string wantStatus;
        std::string wantBody;
    } cases[] = {
        {"GET", "GET /data.bin HTTP/1.1\r\nHost: h\r\n\r\n", false, "200", content},
        {"HEAD", "HEAD /data.bin HTTP/1.1\r\nHost: h\r\n\r\n", true, "200", ""},
        {"not modified since",
         "GET /data.bin HTTP/1.1\r\nHost: h\r\nIf-Modified-Since: Fri, 01 Jan 2100 00:00:00 GMT\r\n\r\n",
         false,
         "304",
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string captured = httptest::exchange(server.port, c.request);
        ASSERT_FALSE(captured.empty());
        auto decoded = decodeCaptured(captured, false, {c.head});
        ASSERT_EQ(decoded.size(), 1u);
        const Message &m = decoded[0];
        EXPECT_TRUE(m.done);
        EXPECT_EQ(m.startLine, c.wantStatus);
        EXPECT_EQ(m.body, c.wantBody);
        EXPECT_EQ(header(m, "Server").rfind("SimpleHTTP/", 0), 0u) << header(m, "Server");
        if (c.wantStatus == "200") {
            EXPECT_EQ(header(m, "Content-Length"), std::to_string(content.size()));
            EXPECT_EQ(header(m, "Content-type"), "application/octet-stream");
        }
    }

    // An error page: its body is what the length said, and its end.
    std::string captured = httptest::exchange(server.port, "GET /missing HTTP/1.1\r\nHost: h\r\n\r\n");
    auto decoded = decodeCaptured(captured, false);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].startLine, "404");
    EXPECT_EQ(std::to_string(decoded[0].body.size()), header(decoded[0], "Content-Length"));
    EXPECT_NE(decoded[0].body.find("404"), std::string::npos);
}

TEST_F(H1DecoderPeers, PipelinedResponsesOfAnHttp11Handler) {
    auto &peer = httptest::httpPeer();
    ASSERT_NE(peer.port, 0u) << peer.process.text();
    // Four requests share one connection and only the last asks to close it, so the first three
    // answers must be delimited by their own framing.
    std::string captured = httptest::exchange(
        peer.port,
        "GET /chunked HTTP/1.1\r\nHost: h\r\n\r\n"
        "HEAD /chunked HTTP/1.1\r\nHost: h\r\n\r\n"
        "GET /cached HTTP/1.1\r\nHost: h\r\nIf-None-Match: \"v1\"\r\n\r\n"
        "GET /length HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    // The flags follow the order of the requests. Without the one for HEAD the decoder would take
    // the next status line for a chunk-size line, and its 'H' is no hex digit.
    auto decoded = decodeCaptured(captured, false, {false, true, false, false});
    ASSERT_EQ(decoded.size(), 4u) << captured;
    for (const auto &m : decoded)
        EXPECT_TRUE(m.done);

    EXPECT_EQ(decoded[0].startLine, "200");
    EXPECT_EQ(header(decoded[0], "Transfer-Encoding"), "chunked");
    EXPECT_EQ(header(decoded[0], "Trailer"), "X-Checksum");
    EXPECT_EQ(decoded[0].body, "hello chunked world");
    EXPECT_EQ(decoded[0].trailers, (std::multimap<std::string, std::string>{{"X-Checksum", "5d41402a"}}));

    EXPECT_EQ(decoded[1].startLine, "200");
    EXPECT_EQ(header(decoded[1], "Transfer-Encoding"), "chunked");
    EXPECT_EQ(decoded[1].body, "");
    // A message without a body reports done but no body-end, unlike an empty chunked body, which
    // reports both.
    EXPECT_FALSE(decoded[1].bodyEnded);

    EXPECT_EQ(decoded[2].startLine, "304");
    EXPECT_EQ(header(decoded[2], "ETag"), "\"v1\"");
    EXPECT_EQ(decoded[2].body, "");

    EXPECT_EQ(decoded[3].startLine, "200");
    EXPECT_EQ(decoded[3].body, "fixed length body\r\n");
}

TEST_F(H1DecoderPeers, CurlUploads) {
    httptest::TempDir dir;
    std::string content = httptest::randomBytes(150000, 2);
    std::string file = dir.write("upload.bin", content);
    struct Case {
        const char *name;
        std::vector<std::string> curlArgs;
        std::string wantStart;
        bool chunked;
    } cases[] = {
        {"chunked upload", {"-T", file, "-H", "Transfer-Encoding: chunked"}, "PUT /upload/data.bin", true},
        {"upload with length", {"--data-binary", "@" + file}, "POST /upload/data.bin", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        httptest::Listener listener;
        ASSERT_NE(listener.port, 0u);
        std::string url = "http://127.0.0.1:" + std::to_string(listener.port) + "/upload/data.bin";
        // The empty Expect: removes the header curl may add for large uploads, after which it
        // would wait for a 100 Continue that this test does not send.
        std::vector<std::string> argv = {"curl", "--http1.1", "-sS", "-H", "Expect:", "-H", "X-Trace: 1"};
        argv.insert(argv.end(), c.curlArgs.begin(), c.curlArgs.end());
        argv.push_back(url);
        iotest::Peer curl(argv);
        int fd = listener.accept();
        ASSERT_GE(fd, 0) << curl.text();

        // Decoded as it arrives, in whatever pieces the socket gives.
        DecoderDriver driver(true);
        bool closed = false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!closed && std::chrono::steady_clock::now() < deadline) {
            auto events = driver.events();
            if (!events.empty() && events.back() == "done")
                break;
            ASSERT_TRUE(driver.feed(httptest::readSome(fd, &closed))) << driver.events().back();
        }
        ASSERT_TRUE(httptest::sendAll(fd, "HTTP/1.1 201 Created\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
        ::close(fd);

        auto decoded = messages(driver.events());
        ASSERT_EQ(decoded.size(), 1u);
        const Message &m = decoded[0];
        EXPECT_TRUE(m.done);
        EXPECT_EQ(m.startLine, c.wantStart);
        EXPECT_EQ(header(m, "Host"), "127.0.0.1:" + std::to_string(listener.port));
        EXPECT_EQ(header(m, "User-Agent").rfind("curl/", 0), 0u);
        EXPECT_EQ(header(m, "X-Trace"), "1");
        if (c.chunked) {
            EXPECT_EQ(header(m, "Transfer-Encoding"), "chunked");
            EXPECT_EQ(header(m, "Content-Length"), "<none>");
        } else {
            EXPECT_EQ(header(m, "Content-Length"), std::to_string(content.size()));
        }
        // Compared with == inside EXPECT_TRUE, so a mismatch prints two sizes and not the binary
        // data itself.
        EXPECT_TRUE(m.body == content) << "body of " << m.body.size() << " bytes, sent " << content.size();
    }
}

} // namespace
