// The encoder's bytes read by real peers: requests sent over a plain socket to a Python http.server handler that
// echoes what it parsed, responses parsed by Python's http.client.
#include "h1_decoder_support.h"
#include "h1_encoder_support.h"
#include "peer_support.h"

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using httptest::BodyStream;
using httptest::EncoderDriver;
using httptest::HttpLibrary;
using httptest::request;
using httptest::response;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Takes two hex digits per byte, so "4f4b" becomes "OK". Empty text gives an empty string, an odd
// digit at the end is ignored, and std::stoi throws on a pair that doesn't start as a number.
std::string unhex(const std::string &text) {
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

// Empty parts between separators are kept, but getline yields nothing after a final separator:
// "a\t\tb" gives three parts, "a\t" only one. Empty text gives no parts at all.
std::vector<std::string> split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// What the echo handler saw, from its answer's body.
struct Echo {
    std::map<std::string, std::string> fields; // method, path, version, body (hex)
    // A multimap keeps repeated names, so a header received twice still shows up in the size
    // comparison.
    std::multimap<std::string, std::string> headers;
    std::multimap<std::string, std::string> trailers;
    std::vector<std::string> chunks; // "<size> <extensions>"
};

// Each line is a kind, a space and the rest. Repeated header, trailer and chunk lines accumulate,
// while for other kinds the last line wins.
Echo parseEcho(const std::string &answer) {
    Echo echo;
    for (const auto &line : split(answer, '\n')) {
        // Only the first space separates, so "chunk 5000 " leaves "5000 " with its trailing space,
        // just as the expected chunk lists spell it. A line without a space, such as an empty
        // body, gets an empty rest.
        auto space = line.find(' ');
        std::string kind = line.substr(0, space);
        std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (kind == "header" || kind == "trailer") {
            // Header and trailer lines must contain ": ". The first one ends the name, so a value
            // may contain the same two characters.
            auto colon = rest.find(": ");
            (kind == "header" ? echo.headers : echo.trailers).emplace(rest.substr(0, colon), rest.substr(colon + 2));
        } else if (kind == "chunk") {
            echo.chunks.push_back(rest);
        } else {
            echo.fields[kind] = rest;
        }
    }
    return echo;
}

class H1EncoderPeers : public HttpLibrary {};

// Each case goes full circle: the driver encodes a request, the Python server parses it and echoes
// its view, the project's own decoder reads that answer, and parseEcho turns it into something
// comparable with the table.
TEST_F(H1EncoderPeers, RequestsAsHttpServerParsesThem) {
    auto &peer = httptest::httpPeer();
    ASSERT_NE(peer.port, 0u) << peer.process.text();
    std::string binary = httptest::randomBytes(5000, 11);
    std::string streamed = httptest::randomBytes(10000, 12);

    // One trailer serves every case that asks for it. It is released only after the loop, when the
    // drivers that were given it are gone.
    tazu_http_headers *trailer = tazu_http_headers_new(tazu_default_allocator());
    tazu_http_headers_add(trailer, httptest::cursor("X-Checksum"), httptest::cursor("abc"));
    tazu_http_headers_add(trailer, httptest::cursor("X-Count"), httptest::cursor("3"));

    struct Case {
        const char *name;
        std::string method;
        std::string path;
        Headers headers;
        std::string body; // a body stream, when not empty
        // Chunks supplied by the test instead of a stream, each with its data and its extension
        // pairs. The list ends with an empty chunk, which the server reports as size 0.
        std::vector<httptest::ChunkSpec> chunks;
        bool withTrailer;
        std::string wantBody;
        // Left empty, the chunk comparison is skipped. The streamed case relies on this: the table
        // fixes its joined body but not where the chunk boundaries fall.
        std::vector<std::string> wantChunks;
    } cases[] = {
        {"no body", "GET", "/echo/plain?q=1", {}, "", {}, false, "", {}},
        {"content-length", "POST", "/echo/length", {{"Content-Length", "5000"}}, binary, {}, false, binary, {}},
        {"user chunks with extensions and a trailer",
         "PUT",
         "/echo/chunks",
         {{"Transfer-Encoding", "chunked"}, {"Trailer", "X-Checksum, X-Count"}},
         "",
         {{"hello", {{"a", "1"}, {"b", "2"}}}, {binary, {}}, {"", {{"last", "yes"}}}},
         true,
         "hello" + binary,
         {"5 a=1;b=2", "5000 ", "0 last=yes"}},
        {"body stream sent as chunks",
         "POST",
         "/echo/stream",
         {{"Transfer-Encoding", "chunked"}},
         streamed,
         {},
         false,
         streamed,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the message and the driver, so it is destroyed after both of them.
        BodyStream body(c.body);
        // "Connection: close" asks the server to end the connection once it has answered. These
        // three headers come on top of the case's own, and the checks below cover the merged list.
        Headers headers = {{"Host", "127.0.0.1"}, {"X-Case", c.name}, {"Connection", "close"}};
        headers.insert(headers.end(), c.headers.begin(), c.headers.end());
        // With an empty body the request carries no stream; in the chunk case the content comes
        // from pendingChunks alone.
        auto message = request(c.method, c.path, headers, c.body.empty() ? nullptr : body.get());
        EncoderDriver driver;
        ASSERT_EQ(driver.buildRequest(message.get()), 0) << httptest::errorName(tazu_last_error());
        // The trailer and the chunks are put in place after buildRequest has set up the message
        // and before encode produces the bytes.
        if (c.withTrailer)
            driver.message().trailer = tazu_h1_trailer_new(tazu_default_allocator(), trailer);
        driver.pendingChunks.assign(c.chunks.begin(), c.chunks.end());
        int error = 0;
        std::string bytes = driver.encode(4096, &error);
        ASSERT_EQ(error, 0);

        std::string captured = httptest::exchange(peer.port, bytes);
        httptest::DecoderDriver decoder(false);
        ASSERT_TRUE(decoder.feed(captured)) << captured;
        auto events = decoder.events();
        ASSERT_GE(events.size(), 3u) << captured;
        ASSERT_EQ(events[0], "response:200") << captured;
        std::string answer;
        // The decoder may report the body in several pieces, so the text after each "body:" prefix
        // is joined before parsing.
        for (const auto &e : events)
            if (e.rfind("body:", 0) == 0)
                answer += e.substr(5);
        Echo echo = parseEcho(answer);

        EXPECT_EQ(echo.fields["method"], c.method);
        EXPECT_EQ(echo.fields["path"], c.path);
        EXPECT_EQ(echo.fields["version"], "HTTP/1.1");
        // The lookup is case-sensitive, so names must arrive spelled exactly as they were sent.
        for (const auto &[name, value] : headers) {
            auto found = echo.headers.find(name);
            ASSERT_NE(found, echo.headers.end()) << name;
            EXPECT_EQ(found->second, value);
        }
        // Together with the loop above this rules out added or repeated headers. The chunk case,
        // for example, must arrive with exactly five: three common ones and two of its own.
        EXPECT_EQ(echo.headers.size(), headers.size());
        // EXPECT_TRUE keeps thousands of random bytes out of a failure message, which shows the
        // length instead: two hex digits per byte, hence the division.
        EXPECT_TRUE(unhex(echo.fields["body"]) == c.wantBody) << "body of " << echo.fields["body"].size() / 2;
        if (!c.wantChunks.empty()) {
            EXPECT_EQ(echo.chunks, c.wantChunks);
        }
        if (c.withTrailer) {
            EXPECT_EQ(
                echo.trailers, (std::multimap<std::string, std::string>{{"X-Checksum", "abc"}, {"X-Count", "3"}}));
        } else {
            EXPECT_TRUE(echo.trailers.empty());
        }
    }
    tazu_http_headers_release(trailer);
}

// Reads records "<method> <length>\n<bytes>" and prints, per response, tab-separated: status, reason (hex),
// version, header lines (hex), body (hex), bytes left over after the message (hex).
constexpr const char *kHttpClientScript = R"PY(
import http.client, io, sys

class KeptOpen(io.BytesIO):
    def close(self):
        pass

class Socket:
    def __init__(self, data):
        self.file = KeptOpen(data)
    def makefile(self, *args, **kwargs):
        return self.file

data = sys.stdin.buffer.read()
at = 0
while at < len(data):
    end = data.index(b'\n', at)
    method, length = data[at:end].decode().split()
    message = data[end + 1:end + 1 + int(length)]
    at = end + 1 + int(length)
    sock = Socket(message)
    r = http.client.HTTPResponse(sock, method=method)
    r.begin()
    body = r.read()
    headers = ''.join('%s: %s\n' % kv for kv in r.getheaders())
    print('\t'.join([str(r.status), r.reason.encode('latin-1').hex(), str(r.version),
                     headers.encode('latin-1').hex(), body.hex(), sock.file.read().hex()]))
)PY";

// All responses are encoded first and handed to one Python process, which prints a line for each.
// Results are matched to cases by position, so the order of the table must carry through.
TEST_F(H1EncoderPeers, ResponsesAsHttpClientParsesThem) {
    std::string binary = httptest::randomBytes(3000, 21);
    tazu_http_headers *trailer = tazu_http_headers_new(tazu_default_allocator());
    tazu_http_headers_add(trailer, httptest::cursor("X-Checksum"), httptest::cursor("abc"));

    struct Case {
        const char *name;
        // Goes only to http.client, which needs the request method to know that an answer to HEAD
        // has no body. The encoder learns the same from answersHead, so the two must agree.
        const char *method;
        int status;
        Headers headers;
        std::string body;
        std::vector<httptest::ChunkSpec> chunks;
        bool withTrailer;
        bool answersHead;
        std::string wantReason;
        // Empty for the 304 and HEAD cases although both supply the 3000-byte stream: the body
        // must be held back while Content-Length still says 3000.
        std::string wantBody;
    } cases[] = {
        {"content-length", "GET", 200, {{"Content-Length", "3000"}}, binary, {}, false, false, "OK", binary},
        {"not found", "GET", 404, {{"Content-Length", "4"}}, "gone", {}, false, false, "Not Found", "gone"},
        {"user chunks and a trailer",
         "GET",
         200,
         {{"Transfer-Encoding", "chunked"}},
         "",
         {{"abc", {{"x", "1"}}}, {binary, {}}, {"", {}}},
         true,
         false,
         "OK",
         "abc" + binary},
        {"body stream as chunks",
         "GET",
         201,
         {{"Transfer-Encoding", "chunked"}},
         binary,
         {},
         false,
         false,
         "Created",
         binary},
        {"not modified",
         "GET",
         304,
         {{"Content-Length", "3000"}, {"ETag", "\"v1\""}},
         binary,
         {},
         false,
         false,
         "Not Modified",
         ""},
        {"answer to HEAD", "HEAD", 200, {{"Content-Length", "3000"}}, binary, {}, false, true, "OK", ""},
        {"no content", "DELETE", 204, {}, "", {}, false, false, "No Content", ""},
        {"status without a reason", "GET", 299, {{"Content-Length", "0"}}, "", {}, false, false, "", ""},
    };

    std::string input;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BodyStream body(c.body);
        Headers headers = {{"Server", "tazu"}};
        headers.insert(headers.end(), c.headers.begin(), c.headers.end());
        auto message = response(c.status, headers, c.body.empty() ? nullptr : body.get());
        EncoderDriver driver;
        ASSERT_EQ(driver.buildResponse(message.get(), c.answersHead), 0) << httptest::errorName(tazu_last_error());
        if (c.withTrailer)
            driver.message().trailer = tazu_h1_trailer_new(tazu_default_allocator(), trailer);
        driver.pendingChunks.assign(c.chunks.begin(), c.chunks.end());
        int error = 0;
        std::string bytes = driver.encode(1000, &error);
        ASSERT_EQ(error, 0);
        // The length prefix lets the script cut out each message without searching for its end, as
        // random bodies may contain newlines. A 120-byte answer to GET is stored as "GET 120\n"
        // and then those 120 bytes.
        input += std::string(c.method) + " " + std::to_string(bytes.size()) + "\n" + bytes;
    }
    tazu_http_headers_release(trailer);

    httptest::TempDir dir;
    std::string script = dir.write("parse.py", kHttpClientScript);
    std::string inputFile = dir.write("responses.bin", input);
    // Input comes from a file because a pipe opened with "r" only carries output. Standard error
    // is merged in, so a Python traceback ends up in the assertion message.
    FILE *pipe = ::popen((std::string(httptest::kPython) + " " + script + " < " + inputFile + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buf[65536];
    size_t n;
    // Reads to end of file before pclose, which then waits for the script. An uncaught Python
    // exception gives a non-zero status and fails the test.
    while ((n = std::fread(buf, 1, sizeof(buf), pipe)) > 0)
        output.append(buf, n);
    ASSERT_EQ(::pclose(pipe), 0) << output;

    auto lines = split(output, '\n');
    ASSERT_EQ(lines.size(), std::size(cases)) << output;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.name);
        auto fields = split(lines[i], '\t');
        // A line whose last column is empty ends in a tab, and split drops that column. The normal
        // case therefore yields five fields and is padded to six, making the accesses below valid.
        while (fields.size() < 6)
            fields.emplace_back();
        EXPECT_EQ(fields[0], std::to_string(c.status));
        EXPECT_EQ(unhex(fields[1]), c.wantReason);
        // http.client reports HTTP/1.1 as the number 11.
        EXPECT_EQ(fields[2], "11");
        std::string headerLines = unhex(fields[3]);
        EXPECT_NE(headerLines.find("Server: tazu\n"), std::string::npos) << headerLines;
        // The newline in the searched text makes the value match to its end: "Content-Length:
        // 3000" would not pass for "Content-Length: 30001".
        for (const auto &[name, value] : c.headers)
            EXPECT_NE(headerLines.find(name + ": " + value + "\n"), std::string::npos) << headerLines;
        EXPECT_TRUE(unhex(fields[4]) == c.wantBody) << "body of " << fields[4].size() / 2;
        // The script's KeptOpen ignores close, so whatever http.client did not consume can still
        // be read. A body wrongly sent after a 304, 204 or HEAD answer would appear here.
        EXPECT_EQ(fields[5], "") << "bytes after the message";
    }
}

} // namespace
