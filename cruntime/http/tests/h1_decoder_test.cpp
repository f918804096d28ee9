/*
 * Checks the HTTP/1.1 decoder against literal inputs: how bodies are delimited, which malformed or
 * ambiguous messages are rejected, the size limits, and how calls, callbacks and queries behave.
 * The tables pair an input with the exact events wanted, and expectDecodes runs each case through
 * new DecoderDriver objects with the input cut in different ways, so every case also tests the
 * buffering between calls. The remaining tests build their inputs to measure or call the decoder
 * directly, because they look at limits, memory, cursor positions and queries that a table of
 * events does not cover.
 */
#include "h1_decoder_support.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using httptest::cursor;
using httptest::DecoderDriver;
using httptest::HttpLibrary;
using Events = std::vector<std::string>;

const std::string kProtocolError = "error:TAZU_ERROR_HTTP_PROTOCOL_ERROR";
const std::string kClosed = "error:TAZU_ERROR_HTTP_CONNECTION_CLOSED";

// want is the full event list, so an event too many fails just as a missing one does. The last
// three members have defaults, and a case that sets a later one must spell out those before it, as
// the HEAD cases do with endOfInput.
struct Case {
    const char *name;
    bool requests;
    std::string input;
    Events want;
    bool endOfInput = false;     // the connection closes after the input
    std::vector<bool> head = {}; // messages answering HEAD
    bool everySplit = true;      // long inputs: whole and byte by byte only
};

// Each way of cutting the input gets a decoder of its own, so no state passes from one run to the
// next. The end of input is signalled only if no piece failed.
Events decode(const Case &c, const std::vector<std::string> &pieces) {
    DecoderDriver driver(c.requests);
    driver.head = c.head;
    bool ok = true;
    for (const auto &piece : pieces) {
        ok = driver.feed(piece);
        if (!ok)
            break;
    }
    if (ok && c.endOfInput)
        driver.endOfInput();
    return driver.events();
}

// Whole, one byte at a time, and split in two at every point: the events never depend on how the bytes arrive.
void expectDecodes(const Case &c) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c, {c.input}), c.want) << "whole";
    std::vector<std::string> bytes;
    for (char ch : c.input)
        bytes.emplace_back(1, ch);
    EXPECT_EQ(decode(c, bytes), c.want) << "byte by byte";
    // split starts at 1 and stops before the size, so both halves hold bytes. An input of 40 bytes
    // is decoded 39 more times here, and the work grows with the square of the length, which is
    // why long inputs turn everySplit off. The loop ends at the first mismatch so that one defect
    // does not print a failure for every split.
    for (size_t split = 1; c.everySplit && split < c.input.size(); ++split) {
        Events got = decode(c, {c.input.substr(0, split), c.input.substr(split)});
        if (got != c.want) {
            ADD_FAILURE() << "split at " << split;
            EXPECT_EQ(got, c.want);
            break;
        }
    }
}

class H1Decoder : public HttpLibrary {};

// A 1xx, 204 or 304 response and an answer to HEAD have no body and report done without body-end.
// Otherwise chunked or Content-Length delimits the body, and with neither it runs until the
// connection closes. So the 304 case reports Content-Length=100 and is done at the empty line,
// while Content-Length: 10 followed by abc and the end of input gives body:abc and then the closed
// error.
TEST_F(H1Decoder, Responses) {
    // A header is checked before it is reported, so the line that breaks a rule leaves no header
    // event: 204 with Content-Length: 5 gives only response:204 and the error. Body bytes are
    // reported before what follows them is checked: with chunk size 3 and data abcd, body:abc
    // precedes the error raised at d, where a CR must stand. Chunk sizes are hexadecimal, so 1a
    // announces the 26 letters and 000A ten digits. 18446744073709551616 is 2 to the 64th, one
    // more than a 64-bit length can hold.
    const Case cases[] = {
        {"content-length body",
         false,
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nServer: s\r\n\r\nhello",
         {"response:200", "header:Content-Length=5", "header:Server=s", "body:hello", "body-end", "done"}},
        {"no length and no chunked: the body runs to the end of input",
         false,
         "HTTP/1.1 200 OK\r\nServer: s\r\n\r\nhello\r\nHTTP/1.1 200 OK\r\n\r\n",
         {"response:200", "header:Server=s", "body:hello\r\nHTTP/1.1 200 OK\r\n\r\n", "body-end", "done"},
         true},
        {"transfer-encoding without chunked: the body runs to the end of input",
         false,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n\x1f\x8b",
         {"response:200", "header:Transfer-Encoding=gzip", "body:\x1f\x8b", "body-end", "done"},
         true},
        {"HTTP/1.0 without length",
         false,
         "HTTP/1.0 200 OK\r\n\r\nold",
         {"response:200", "body:old", "body-end", "done"},
         true},
        {"an empty body to the end of input",
         false,
         "HTTP/1.1 200 OK\r\n\r\n",
         {"response:200", "body-end", "done"},
         true},
        {"content-length 0 has no body",
         false,
         "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
         {"response:200", "header:Content-Length=0", "done"}},
        {"identical content-lengths",
         false,
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc",
         {"response:200", "header:Content-Length=3", "header:Content-Length=3", "body:abc", "body-end", "done"}},
        {"204 with content-length 0",
         false,
         "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n",
         {"response:204", "header:Content-Length=0", "done"}},
        {"204 with content-length 5",
         false,
         "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\nhello",
         {"response:204", kProtocolError}},
        {"204 without length has no body", false, "HTTP/1.1 204 No Content\r\n\r\n", {"response:204", "done"}},
        {"204 with chunked",
         false,
         "HTTP/1.1 204 No Content\r\nTransfer-Encoding: chunked\r\n\r\n",
         {"response:204", kProtocolError}},
        {"answer to HEAD ends at the empty line",
         false,
         "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n",
         {"response:200", "header:Content-Length=100", "done"},
         false,
         {true}},
        {"answer to HEAD with chunked ends at the empty line",
         false,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
         {"response:200", "header:Transfer-Encoding=chunked", "done"},
         false,
         {true}},
        {"304 keeps its length but has no body",
         false,
         "HTTP/1.1 304 Not Modified\r\nContent-Length: 100\r\n\r\n",
         {"response:304", "header:Content-Length=100", "done"}},
        {"informational then final",
         false,
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         {"response:100", "done", "response:200", "header:Content-Length=2", "body:ok", "body-end", "done"}},
        {"1xx with a length",
         false,
         "HTTP/1.1 101 Switching Protocols\r\nContent-Length: 5\r\n\r\n",
         {"response:101", kProtocolError}},
        {"chunked with extensions and trailers",
         false,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
         "1a;name=value;flag\r\nabcdefghijklmnopqrstuvwxyz\r\n"
         "3\r\n123\r\n0\r\nX-Checksum: abc\r\nX-Other: d\r\n\r\n",
         {"response:200",
          "header:Transfer-Encoding=chunked",
          "body:abcdefghijklmnopqrstuvwxyz123",
          "body-end",
          "header:X-Checksum=abc",
          "header:X-Other=d",
          "done"}},
        {"gzip then chunked",
         false,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
         {"response:200", "header:Transfer-Encoding=gzip, chunked", "body-end", "done"}},
        {"chunked twice, in two fields",
         false,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         {"response:200", "header:Transfer-Encoding=chunked", "header:Transfer-Encoding=chunked", "body-end", "done"}},
        {"upper-case chunk size and leading zeros",
         false,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n000A\r\n0123456789\r\n0\r\n\r\n",
         {"response:200", "header:Transfer-Encoding=chunked", "body:0123456789", "body-end", "done"}},
        {"a value keeps its colons and inner spaces",
         false,
         "HTTP/1.1 200 OK\r\nLocation: http://h:80/a b\r\nX-Empty:\r\nX-Pad: \t v \t\r\nContent-Length: 0\r\n\r\n",
         {"response:200",
          "header:Location=http://h:80/a b",
          "header:X-Empty=",
          "header:X-Pad=v",
          "header:Content-Length=0",
          "done"}},
        {"status line with an empty reason phrase",
         false,
         "HTTP/1.1 200 \r\nContent-Length: 0\r\n\r\n",
         {"response:200", "header:Content-Length=0", "done"}},
        {"reason phrase with spaces",
         false,
         "HTTP/1.1 404 Not Found Here\r\nContent-Length: 0\r\n\r\n",
         {"response:404", "header:Content-Length=0", "done"}},
        {"status line without the space after the code", false, "HTTP/1.1 200\r\n\r\n", {kProtocolError}},
        {"status code of two digits", false, "HTTP/1.1 20 OK\r\n\r\n", {kProtocolError}},
        {"status code of four digits", false, "HTTP/1.1 2000 OK\r\n\r\n", {kProtocolError}},
        {"status code with a letter", false, "HTTP/1.1 20x OK\r\n\r\n", {kProtocolError}},
        {"two spaces before the code", false, "HTTP/1.1  200 OK\r\n\r\n", {kProtocolError}},
        {"unsupported version", false, "HTTP/2.0 200 OK\r\n\r\n", {kProtocolError}},
        {"lower-case version", false, "http/1.1 200 OK\r\n\r\n", {kProtocolError}},
        {"reason phrase with a control byte", false, "HTTP/1.1 200 O\x01K\r\n\r\n", {kProtocolError}},
        {"content-length that is no number",
         false,
         "HTTP/1.1 200 OK\r\nContent-Length: 12a\r\n\r\n",
         {"response:200", kProtocolError}},
        {"negative content-length",
         false,
         "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",
         {"response:200", kProtocolError}},
        {"content-length list",
         false,
         "HTTP/1.1 200 OK\r\nContent-Length: 5, 5\r\n\r\n",
         {"response:200", kProtocolError}},
        {"content-length past 64 bits",
         false,
         "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551616\r\n\r\n",
         {"response:200", kProtocolError}},
        {"unknown transfer coding",
         false,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: br\r\n\r\n",
         {"response:200", kProtocolError}},
        {"chunk data longer than its size",
         false,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcd\r\n0\r\n\r\n",
         {"response:200", "header:Transfer-Encoding=chunked", "body:abc", kProtocolError}},
        {"chunk size that is no number",
         false,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
         {"response:200", "header:Transfer-Encoding=chunked", kProtocolError}},
        {"empty chunk-size line",
         false,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n\r\n",
         {"response:200", "header:Transfer-Encoding=chunked", kProtocolError}},
        {"input ends inside a content-length body",
         false,
         "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
         {"response:200", "header:Content-Length=10", "body:abc", kClosed},
         true},
        {"input ends inside the head", false, "HTTP/1.1 200 OK\r\nServer:", {"response:200", kClosed}, true},
        {"input ends inside a chunked body",
         false,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab",
         {"response:200", "header:Transfer-Encoding=chunked", "body:ab", kClosed},
         true},
        {"input ends between messages",
         false,
         "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
         {"response:200", "header:Content-Length=0", "done"},
         true},
    };
    for (const auto &c : cases)
        expectDecodes(c);
}

// Without Content-Length or chunked a request has no body, so the next request starts right after
// the empty line. A transfer coding without chunked cannot mean "until the connection closes" as
// it does in a response: gzip alone is still reported as a header, then fails. HTTP/1.0 is
// accepted in a status line but not in a request line.
TEST_F(H1Decoder, Requests) {
    // A bad request line gives the error alone, because the request is reported only once its
    // whole line has passed. In the chunked upload the sizes 4 and 5 cover wiki and pedia, the
    // extension a=1 is dropped, and the driver joins both chunks into one body event.
    const Case cases[] = {
        {"get without body, then the next request",
         true,
         "GET /a?b=c HTTP/1.1\r\nHost: example.com\r\n\r\nHEAD / HTTP/1.1\r\n\r\n",
         {"request:GET /a?b=c", "header:Host=example.com", "done", "request:HEAD /", "done"}},
        {"post with content-length",
         true,
         "POST /upload HTTP/1.1\r\nContent-Length: 4\r\n\r\ndata",
         {"request:POST /upload", "header:Content-Length=4", "body:data", "body-end", "done"}},
        {"chunked upload with trailer",
         true,
         "PUT /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4;a=1\r\nwiki\r\n5\r\npedia\r\n0\r\nX-Sum: 1\r\n\r\n",
         {"request:PUT /x",
          "header:Transfer-Encoding=chunked",
          "body:wikipedia",
          "body-end",
          "header:X-Sum=1",
          "done"}},
        {"absolute-form and asterisk targets",
         true,
         "OPTIONS * HTTP/1.1\r\n\r\nGET http://h/p HTTP/1.1\r\n\r\n",
         {"request:OPTIONS *", "done", "request:GET http://h/p", "done"}},
        {"two spaces between target and version", true, "GET /  HTTP/1.1\r\n\r\n", {kProtocolError}},
        {"missing version", true, "GET /\r\n\r\n", {kProtocolError}},
        {"empty method", true, " / HTTP/1.1\r\n\r\n", {kProtocolError}},
        {"method that is no token", true, "G(T / HTTP/1.1\r\n\r\n", {kProtocolError}},
        {"target with a control byte", true, "GET /a\x01 HTTP/1.1\r\n\r\n", {kProtocolError}},
        {"HTTP/1.0 request", true, "GET / HTTP/1.0\r\n\r\n", {kProtocolError}},
        {"empty line before the request", true, "\r\nGET / HTTP/1.1\r\n\r\n", {kProtocolError}},
        {"transfer-encoding gzip alone",
         true,
         "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\nbody",
         {"request:POST /", "header:Transfer-Encoding=gzip", kProtocolError}},
        {"end of input between requests is no error", true, "GET / HTTP/1.1\r\n\r\n", {"request:GET /", "done"}, true},
    };
    for (const auto &c : cases)
        expectDecodes(c);
}

// Ways to make two readers disagree on where a message ends, or to slip a header past one of them.
TEST_F(H1Decoder, SmugglingAttemptsAreRejectedWithNothingAfter) {
    // Leaves the head open, so that each case can add its own lines.
    const std::string post = "POST / HTTP/1.1\r\nHost: h\r\n";
    const Events host = {"request:POST /", "header:Host=h"};
    // Builds the wanted list: the two events of post, then extra, then the protocol error. An
    // empty extra therefore states that the offending line was not reported at all.
    auto with = [&](Events extra) {
        Events e = host;
        e.insert(e.end(), extra.begin(), extra.end());
        e.push_back(kProtocolError);
        return e;
    };
    // The chunk size 10000000000000000 is hexadecimal for 2 to the 64th, one past the largest
    // 64-bit value. The NUL case passes its length of 12, because a plain C string would end at
    // the NUL and lose the rest. With helloX the five announced bytes are reported before the
    // missing CR LF is found. The overlong line exceeds the limit by the 8 bytes of its name,
    // colon and space, and it turns everySplit off because of its length.
    const Case cases[] = {
        {"two differing content-lengths",
         true,
         post + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!",
         with({"header:Content-Length=5"})},
        {"content-length 0 then chunked",
         true,
         post + "Content-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         with({"header:Content-Length=0"})},
        {"content-length 10 then chunked",
         true,
         post + "Content-Length: 10\r\nTransfer-Encoding: chunked\r\n\r\n",
         with({"header:Content-Length=10"})},
        {"chunked then content-length 0",
         true,
         post + "Transfer-Encoding: chunked\r\nContent-Length: 0\r\n\r\n",
         with({"header:Transfer-Encoding=chunked"})},
        {"chunked then content-length, in a response",
         false,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n",
         {"response:200", "header:Transfer-Encoding=chunked", kProtocolError}},
        {"request with transfer-encoding not ending in chunked",
         true,
         post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n",
         with({"header:Transfer-Encoding=chunked"})},
        {"a coding after chunked", true, post + "Transfer-Encoding: chunked, gzip\r\n\r\n", with({})},
        {"a coding seen before, again after chunked",
         true,
         post + "Transfer-Encoding: gzip, chunked, gzip\r\n\r\n",
         with({})},
        {"folded header line", true, post + "X-A: a\r\n b\r\n\r\n", with({"header:X-A=a"})},
        {"folded line that looks like a header", true, post + "X-A: a\r\n\tX-B: b\r\n\r\n", with({"header:X-A=a"})},
        {"space before the colon", true, post + "Content-Length : 5\r\n\r\nhello", with({})},
        {"tab before the colon", true, post + "Content-Length\t: 5\r\n\r\nhello", with({})},
        {"bare CR in a value", true, post + "X-A: a\rContent-Length: 5\r\n\r\nhello", with({})},
        {"bare LF in a value", true, post + "X-A: a\nContent-Length: 5\r\n\r\nhello", with({})},
        {"bare LF ending the head", true, post + "\n\r\n", with({})},
        {"NUL in a value", true, post + std::string("X-A: a\0b\r\n\r\n", 12), with({})},
        {"empty header name", true, post + ": x\r\n\r\n", with({})},
        {"no colon", true, post + "Content-Length 5\r\n\r\n", with({})},
        {"chunk size past 64 bits",
         true,
         post + "Transfer-Encoding: chunked\r\n\r\n10000000000000000\r\n",
         with({"header:Transfer-Encoding=chunked"})},
        {"chunk size with a sign",
         true,
         post + "Transfer-Encoding: chunked\r\n\r\n+5\r\nhello\r\n0\r\n\r\n",
         with({"header:Transfer-Encoding=chunked"})},
        {"chunk size with a space",
         true,
         post + "Transfer-Encoding: chunked\r\n\r\n5 \r\nhello\r\n0\r\n\r\n",
         with({"header:Transfer-Encoding=chunked"})},
        {"bare LF in a chunk extension",
         true,
         post + "Transfer-Encoding: chunked\r\n\r\n5;a\nhello\r\n0\r\n\r\n",
         with({"header:Transfer-Encoding=chunked"})},
        {"bare CR in a chunk extension",
         true,
         post + "Transfer-Encoding: chunked\r\n\r\n5;a\r0\r\n\r\n",
         with({"header:Transfer-Encoding=chunked"})},
        {"chunk without its CR LF",
         true,
         post + "Transfer-Encoding: chunked\r\n\r\n5\r\nhelloX\r\n0\r\n\r\n",
         with({"header:Transfer-Encoding=chunked", "body:hello"})},
        {"chunk ended by a bare LF",
         true,
         post + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\n0\r\n\r\n",
         with({"header:Transfer-Encoding=chunked", "body:hello"})},
        {"overlong line",
         true,
         post + "X-Long: " + std::string(TAZU_H1_DECODER_MAX_LINE_SIZE, 'a') + "\r\n\r\n",
         with({}),
         false,
         {},
         false},
    };
    for (const auto &c : cases)
        expectDecodes(c);
}

// A head of exactly |total| bytes: the start line, filler header lines and the empty line.
std::string headOfSize(const std::string &startLine, size_t total) {
    std::string head = startLine;
    // The start line already holds its CR LF, and the 2 stands for the empty line that ends the
    // head. total must leave either nothing or at least 8 bytes, the name and line end of the
    // first filler, because room is unsigned and the loop ends only at exactly 0.
    size_t room = total - startLine.size() - 2;
    for (int n = 0; room > 0; ++n) {
        std::string name = "X-F" + std::to_string(n) + ": ";
        size_t overhead = name.size() + 2;
        // This line takes the rest, unless that is too long for one line: then it leaves enough for another.
        size_t value = room - overhead;
        // Holding back 64 bytes keeps room for another whole line. With room 100000 the first line
        // has 60000 value bytes and takes 60008, and the next takes the other 39992. With room
        // 60050 the minimum is 59978, so 64 bytes remain for a last line with 56 value bytes.
        if (value > 60000)
            value = std::min<size_t>(60000, room - overhead - 64);
        head += name + std::string(value, 'v') + "\r\n";
        room -= overhead + value;
    }
    return head + "\r\n";
}

TEST_F(H1Decoder, LinesAndHeadsAreBounded) {
    const std::string start = "HTTP/1.1 200 OK\r\n";
    // The end of input is not signalled here, so done can appear only if the message is delimited
    // by its own headers. Inputs meant to succeed therefore carry Content-Length: 0 or chunked.
    auto runs = [](const std::string &input) {
        DecoderDriver driver(false);
        driver.feed(input);
        return driver.events();
    };
    // The name, colon and space take 5 bytes, so this line is exactly as long as the limit without
    // its CR LF, which is not counted. The next one, with - 4, is a single byte longer and must
    // fail.
    std::string atLimit = "HTTP/1.1 200 OK\r\nX-L: " + std::string(TAZU_H1_DECODER_MAX_LINE_SIZE - 5, 'a') + "\r\n";
    EXPECT_EQ(runs(atLimit + "Content-Length: 0\r\n\r\n").back(), "done");
    std::string pastLimit = "HTTP/1.1 200 OK\r\nX-L: " + std::string(TAZU_H1_DECODER_MAX_LINE_SIZE - 4, 'a') + "\r\n";
    EXPECT_EQ(runs(pastLimit).back(), kProtocolError);
    // The limit holds for a line that never ends too.
    EXPECT_EQ(runs("HTTP/1.1 200 OK\r\nX: " + std::string(TAZU_H1_DECODER_MAX_LINE_SIZE, 'a')).back(), kProtocolError);

    // The block limit covers the start line, all line ends and the empty line, since the size of
    // the whole head is set equal to it here.
    std::string head = headOfSize(start, TAZU_H1_DECODER_MAX_HEADER_BLOCK_SIZE);
    ASSERT_EQ(head.size(), size_t(TAZU_H1_DECODER_MAX_HEADER_BLOCK_SIZE));
    // No length: the body runs to the end of input, so "done" comes only from there.
    DecoderDriver atBlockLimit(false);
    ASSERT_TRUE(atBlockLimit.feed(head));
    ASSERT_TRUE(atBlockLimit.endOfInput());
    EXPECT_EQ(atBlockLimit.events().back(), "done");
    std::string pastBlock = headOfSize(start, TAZU_H1_DECODER_MAX_HEADER_BLOCK_SIZE + 1);
    EXPECT_EQ(runs(pastBlock).back(), kProtocolError);

    // Trailers spend the same budget as the head.
    std::string chunkedHead =
        headOfSize("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", TAZU_H1_DECODER_MAX_HEADER_BLOCK_SIZE - 100);
    EXPECT_EQ(runs(chunkedHead + "0\r\nX-T: " + std::string(90, 't') + "\r\n\r\n").back(), "done");
    EXPECT_EQ(runs(chunkedHead + "0\r\nX-T: " + std::string(100, 't') + "\r\n\r\n").back(), kProtocolError);
}

TEST_F(H1Decoder, ScratchSpaceNeverGrowsPastOneLine) {
    httptest::LargestBlockAllocator allocator;
    DecoderDriver driver(false, allocator.get());
    // Byte by byte, so that every byte of the line passes through the scratch space.
    std::string input = "HTTP/1.1 200 OK\r\nX: " + std::string(3 * TAZU_H1_DECODER_MAX_LINE_SIZE, 'a');
    for (char ch : input) {
        if (!driver.feed(std::string(1, ch)))
            break;
    }
    EXPECT_EQ(driver.events().back(), kProtocolError);
    // A line at the limit plus its CR LF is the most that has to be buffered. The input is three
    // times the limit, so a decoder that stored bytes before checking the length would go past
    // this bound.
    EXPECT_LE(allocator.largest(), size_t(TAZU_H1_DECODER_MAX_LINE_SIZE + 2));
}

TEST_F(H1Decoder, PipelinedResponsesTakeOneCallEach) {
    DecoderDriver driver(false);
    std::string two = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\naHTTP/1.1 204 No Content\r\n\r\n";
    tazu_byte_cursor input = cursor(two);
    // Calls the decoder directly, because feed would loop over both messages. The call must stop
    // after the single body byte and leave the cursor on the next status line. That stop is what
    // lets an owner set the HEAD flag for a response before its first byte is read.
    ASSERT_EQ(tazu_h1_decode(driver.decoder(), &input), 0);
    EXPECT_EQ(httptest::str(input), "HTTP/1.1 204 No Content\r\n\r\n");
    EXPECT_EQ(driver.events().back(), "done");
    ASSERT_EQ(tazu_h1_decode(driver.decoder(), &input), 0);
    EXPECT_EQ(input.len, 0u);
    EXPECT_EQ(driver.events().back(), "done");
}

TEST_F(H1Decoder, ReportsWhatTheHeadSaid) {
    // flags, length and block start with values the first checks do not expect, so those checks
    // pass only if a callback stored something. The struct holds the decoder because the callbacks
    // reach it only through the user data.
    struct Probe {
        tazu_h1_decoder *decoder = nullptr;
        int flags = -1;
        uint64_t length = 0;
        tazu_http_header_block block = TAZU_HTTP_HEADER_BLOCK_TRAILING;
        bool toEnd = false;
        std::vector<tazu_http_header_name> names;
    } probe;
    tazu_h1_decoder_params params{};
    params.alloc = tazu_default_allocator();
    params.scratch_space_initial_size = 16;
    params.user_data = &probe;
    params.vtable.on_header = [](const tazu_h1_decoded_header *h, void *ud) {
        static_cast<Probe *>(ud)->names.push_back(h->name);
        return 0;
    };
    params.vtable.on_body = [](const tazu_byte_cursor *, bool, void *ud) {
        auto *p = static_cast<Probe *>(ud);
        // Asked from within the body callback, when the head is complete and its flags and length
        // are settled.
        p->flags = tazu_h1_decoder_get_encoding_flags(p->decoder);
        p->length = tazu_h1_decoder_get_content_length(p->decoder);
        p->toEnd = tazu_h1_decoder_is_reading_to_end_of_input(p->decoder);
        return 0;
    };
    params.vtable.on_request = [](tazu_http_method, const tazu_byte_cursor *, const tazu_byte_cursor *, void *) {
        return 0;
    };
    params.vtable.on_response = [](int, void *ud) {
        auto *p = static_cast<Probe *>(ud);
        // The kind of block is already known when the status is reported: MAIN for 200 and
        // INFORMATIONAL for 100.
        p->block = tazu_h1_decoder_get_header_block(p->decoder);
        return 0;
    };
    params.vtable.on_done = [](void *) { return 0; };
    probe.decoder = tazu_h1_decoder_new(&params);
    tazu_h1_decoder_set_logging_id(probe.decoder, &probe);

    tazu_byte_cursor input = cursor("HTTP/1.1 200 OK\r\ncontent-length: 3\r\nX-Unknown: 1\r\nSET-COOKIE: a\r\n\r\nabc");
    ASSERT_EQ(tazu_h1_decode(probe.decoder, &input), 0);
    EXPECT_EQ(probe.length, 3u);
    EXPECT_EQ(probe.flags, 0);
    EXPECT_EQ(probe.block, TAZU_HTTP_HEADER_BLOCK_MAIN);
    // Names are recognised whatever their case, and an unfamiliar one is reported as UNKNOWN, not
    // refused.
    EXPECT_EQ(
        probe.names,
        (std::vector<tazu_http_header_name>{
            TAZU_HTTP_HEADER_CONTENT_LENGTH, TAZU_HTTP_HEADER_UNKNOWN, TAZU_HTTP_HEADER_SET_COOKIE}));

    input = cursor("HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_EQ(tazu_h1_decode(probe.decoder, &input), 0);
    EXPECT_EQ(probe.block, TAZU_HTTP_HEADER_BLOCK_INFORMATIONAL);

    // x-gzip counts as gzip, and the empty element between the two commas is skipped. The one-byte
    // chunk is needed to make on_body run and store the flags. The final chunk is left out, so the
    // decoder is destroyed in the middle of a message.
    input = cursor("HTTP/1.1 200 OK\r\nTransfer-Encoding: x-gzip, deflate,, chunked\r\n\r\n1\r\na\r\n");
    ASSERT_EQ(tazu_h1_decode(probe.decoder, &input), 0);
    EXPECT_EQ(
        probe.flags,
        TAZU_HTTP_TRANSFER_ENCODING_GZIP | TAZU_HTTP_TRANSFER_ENCODING_DEFLATE | TAZU_HTTP_TRANSFER_ENCODING_CHUNKED);
    EXPECT_FALSE(probe.toEnd);
    tazu_h1_decoder_destroy(probe.decoder);
}

TEST_F(H1Decoder, CallbackFailureFailsTheCallWithItsError) {
    DecoderDriver driver(false);
    driver.failOnHeader = "X-Bad";
    // The refusal stops the decoding at once: the Content-Length line after X-Bad is not reported,
    // and no done follows.
    EXPECT_FALSE(driver.feed("HTTP/1.1 200 OK\r\nX-Good: 1\r\nX-Bad: 2\r\nContent-Length: 0\r\n\r\n"));
    EXPECT_EQ(driver.error(), TAZU_ERROR_HTTP_CALLBACK_FAILURE);
    EXPECT_EQ(
        driver.events(),
        (Events{"response:200", "header:X-Good=1", "header:X-Bad=2", "error:TAZU_ERROR_HTTP_CALLBACK_FAILURE"}));
}

} // namespace
