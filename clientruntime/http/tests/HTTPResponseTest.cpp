/*
 * Exercises HTTP responses and the small value types around them: status codes and their retry
 * rule, protocol names, and a response's headers, status, body and reason. The tests build
 * responses over data in memory or a BufferedStream, then read them back through accessors, copies
 * or data(). data() is asynchronous, so syncWait blocks the test thread until the read gives bytes
 * or throws. Later tests bound what data() buffers, check the hook that stops a transfer, and fill
 * a response on one thread while another reads it.
 */
#include "clientruntime/HTTPResponse.h"

#include "clientruntime/ALPNProtocol.h"
#include "clientruntime/BufferedStream.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/HTTPClientError.h"
#include "clientruntime/ResponseMessage.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <thread>
#include <unordered_set>

namespace {

using namespace clientruntime;

// Checked at compile time: if HTTPResponse stops meeting the ResponseMessage concept, the build
// fails before a test can run.
static_assert(ResponseMessage<HTTPResponse>);

// The bytes are the characters alone, with no terminating zero, so "{}" becomes 2 bytes, the size
// the debug description test expects.
Data textBytes(std::string_view text) {
    return Data(text.begin(), text.end());
}

TEST(HTTPStatusCode, NamedCodesRawValuesAndRetries) {
    EXPECT_EQ(allHTTPStatusCodes.size(), 63u);
    EXPECT_EQ(httpStatusCodeFromRawValue(200), HTTPStatusCode::ok);
    EXPECT_EQ(httpStatusCodeFromRawValue(100), HTTPStatusCode::continue_);
    // 306 and 299 fall between valid codes but have no name, 99 and 600 sit just outside 100 to
    // 599. The lookup must answer nullopt for them and not a nearby name.
    for (int absent : {306, 99, 600, 0, -1, 299}) {
        SCOPED_TRACE(absent);
        EXPECT_EQ(httpStatusCodeFromRawValue(absent), std::nullopt);
    }
    EXPECT_EQ(rawValue(HTTPStatusCode::iAmATeapot), 418);
    EXPECT_EQ(rawValue(HTTPStatusCode::networkConnectTimeoutError), 599);
    // The count of 63 alone would not reveal a code listed twice; a repeated raw value makes this
    // set smaller than the table.
    std::unordered_set<int> codes;
    for (HTTPStatusCode code : allHTTPStatusCodes) {
        EXPECT_EQ(httpStatusCodeFromRawValue(rawValue(code)), code);
        codes.insert(rawValue(code));
    }
    EXPECT_EQ(codes.size(), 63u) << "no code named twice";

    EXPECT_EQ(description(HTTPStatusCode::notFound), "HTTP status code: 404");
    // Whatever an engine receives stays a value, named or not.
    EXPECT_EQ(rawValue(receivedHTTPStatusCode(299)), 299);
    EXPECT_EQ(description(receivedHTTPStatusCode(299)), "HTTP status code: 299");
    // A received number that has a name equals the named constant, so callers may compare engine
    // results with the enum directly.
    EXPECT_EQ(receivedHTTPStatusCode(503), HTTPStatusCode::serviceUnavailable);

    for (int code : {500, 502, 503, 504}) {
        EXPECT_TRUE(isRetryable(receivedHTTPStatusCode(code))) << code;
    }
    // 501, 505 and 599 are server errors as well, so the rule picks single codes and not the whole
    // 5xx range. 429 and 408 are refused too.
    for (int code : {501, 505, 429, 408, 200, 599}) {
        EXPECT_FALSE(isRetryable(receivedHTTPStatusCode(code))) << code;
    }
}

TEST(ALPNProtocol, RawTextsAreExact) {
    EXPECT_EQ(alpnProtocolFromRawValue("h2"), ALPNProtocol::http2);
    EXPECT_EQ(alpnProtocolFromRawValue("http/1.1"), ALPNProtocol::http1);
    // The lookup compares exact text, letter case included, unlike header names.
    EXPECT_EQ(alpnProtocolFromRawValue("HTTP/1.1"), std::nullopt);
    EXPECT_EQ(alpnProtocolFromRawValue("H2"), std::nullopt);
    EXPECT_EQ(rawValue(ALPNProtocol::http1), "http/1.1");
    EXPECT_EQ(rawValue(ALPNProtocol::http2), "h2");
    const HTTPClientError error = HTTPClientError::pathCreationFailed("no path");
    EXPECT_EQ(error.errorCase(), HTTPClientError::Case::pathCreationFailed);
    EXPECT_EQ(error.description(), "no path");
}

TEST(HTTPResponse, PlaceholderConstructionAndCopy) {
    const HTTPResponse placeholder;
    EXPECT_TRUE(placeholder.headers().isEmpty());
    // The starting status is processing, not ok. The concurrency test below relies on this: it
    // accepts processing as what a reader sees before the first status is set.
    EXPECT_EQ(placeholder.statusCode(), HTTPStatusCode::processing);
    EXPECT_EQ(placeholder.body().kind(), ByteStream::Case::noStream);
    EXPECT_EQ(placeholder.reason(), std::nullopt);

    Headers headers;
    headers.add("Content-Type", "application/json");
    const HTTPResponse ordered(headers, HTTPStatusCode::created, ByteStream::data(textBytes("{}")), "Created");
    // Same parts with body and status exchanged; both constructors must fill the same fields,
    // which the loop checks for each.
    const HTTPResponse swapped(headers, ByteStream::data(textBytes("{}")), HTTPStatusCode::created, "Created");
    for (const HTTPResponse *response : {&ordered, &swapped}) {
        EXPECT_EQ(response->headers(), headers);
        EXPECT_EQ(response->statusCode(), HTTPStatusCode::created);
        EXPECT_EQ(*response->body().data(), textBytes("{}"));
        EXPECT_EQ(response->reason(), "Created");
    }
    EXPECT_EQ(ordered.headers().lock(), headers.lock()) << "a read gives a copy sharing the list's lock";

    // The arguments are headers, body, status and reason. A nullopt keeps the source's part, so
    // only the status differs here.
    const std::shared_ptr<HTTPResponse> copy = ordered.copy(std::nullopt, std::nullopt, HTTPStatusCode::accepted);
    EXPECT_EQ(copy->statusCode(), HTTPStatusCode::accepted);
    EXPECT_EQ(copy->headers(), headers);
    EXPECT_EQ(*copy->body().data(), textBytes("{}"));
    EXPECT_EQ(copy->reason(), "Created");
    copy->setStatusCode(HTTPStatusCode::gone);
    EXPECT_EQ(ordered.statusCode(), HTTPStatusCode::created) << "the source keeps its status";

    Headers other;
    other.add("X-Other", "1");
    // noStream is a value and not a request to keep: it replaces the "{}" body, while the nullopt
    // in the status position keeps created.
    const std::shared_ptr<HTTPResponse> replaced =
        ordered.copy(other, ByteStream::noStream(), std::nullopt, std::string("Other"));
    EXPECT_EQ(replaced->headers(), other);
    EXPECT_EQ(replaced->body().kind(), ByteStream::Case::noStream);
    EXPECT_EQ(replaced->statusCode(), HTTPStatusCode::created);
    EXPECT_EQ(replaced->reason(), "Other");
}

TEST(HTTPResponse, DebugDescriptionsMaskSecrets) {
    Headers headers;
    headers.add("Set-Cookie", "session=s3cr3t; Secure");
    headers.add("Content-Length", "2");
    HTTPResponse response(headers, HTTPStatusCode::ok, ByteStream::data(textBytes("{}")));
    // Entries print sorted by name, so Content-Length comes first though it was added last. The
    // whole cookie value is masked, not just the part after the equals sign, and the body shows
    // only as its size.
    const std::string expected = "\nStatus Code: HTTP status code: 200 \n Content-Length: 2, \nSet-Cookie: ***";
    EXPECT_EQ(response.debugDescription(), expected);
    EXPECT_EQ(response.debugDescriptionWithBody(), expected + "\nResponseBody: 2 bytes");
}

TEST(HTTPResponse, DataTwiceGivesTheSameBytes) {
    // The second argument closes the stream from the start, so the read finds an end after these
    // bytes and does not wait for more.
    auto stream = std::make_shared<BufferedStream>(textBytes("streamed body"), true);
    HTTPResponse response(Headers(), HTTPStatusCode::ok, ByteStream::stream(stream));
    EXPECT_EQ(platform::async::syncWait(response.data()), textBytes("streamed body"));
    EXPECT_EQ(response.body().kind(), ByteStream::Case::data) << "the body became the data read";
    // The first read replaced the stream with its bytes, so this call answers from them and needs
    // nothing more from the stream.
    EXPECT_EQ(platform::async::syncWait(response.data()), textBytes("streamed body"));

    HTTPResponse empty;
    EXPECT_EQ(platform::async::syncWait(empty.data()), Data()) << "noStream gives empty data";
    // Reading turns even noStream into data, here with zero bytes.
    EXPECT_EQ(empty.body().kind(), ByteStream::Case::data);

    auto failing = std::make_shared<BufferedStream>(textBytes("part"));
    // The stream holds 4 bytes before the error. The read must throw the stored exception and not
    // return "part" as if it were the whole body.
    failing->closeWithError(std::make_exception_ptr(std::runtime_error("reset")));
    HTTPResponse broken(Headers(), HTTPStatusCode::ok, ByteStream::stream(failing));
    EXPECT_THROW((void)platform::async::syncWait(broken.data()), std::runtime_error);
    EXPECT_EQ(broken.body().stream(), failing) << "a failed read leaves the body";
}

// The body ceiling: what data() reads into memory is bounded, by the declared length before anything is read and by
// what arrives; past it the read fails naming the ceiling and asks the engine to stop the transfer.
TEST(HTTPResponse, DataStopsAtTheBodyCeiling) {
    constexpr std::size_t kCeiling = 100;
    // One row describes a stream and whether reading it should succeed. When closed is false the
    // stream has no end, so a read that waited for one would hang the test.
    struct Case {
        const char *name;
        std::size_t bytes;
        std::optional<std::string> contentLength;
        bool closed;
        bool fits;
    };
    // The ceiling itself is allowed: 100 bytes fit and 101 do not. A declared length only refuses
    // early; one that cannot be parsed leaves the decision to the bytes that arrive.
    const Case cases[] = {
        {"exactly the ceiling", kCeiling, std::nullopt, true, true},
        {"one byte past it", kCeiling + 1, std::nullopt, true, false},
        // Open and never written: only the declared length can end the read, at once.
        {"a declared length past it, nothing sent", 0, "10737418240", false, false},
        {"a declared length within it", 10, "10", true, true},
        {"a length that is no number is not trusted", 10, "ten", true, true},
        // Open: the read ends by itself once past the ceiling, without waiting for an end that never comes.
        {"an endless body", kCeiling + 40, std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = std::make_shared<BufferedStream>(Data(c.bytes, 'x'), c.closed);
        Headers headers;
        if (c.contentLength) {
            headers.add("Content-Length", *c.contentLength);
        }
        HTTPResponse response(headers, HTTPStatusCode::ok, ByteStream::stream(stream));
        response.setBodyCeiling(kCeiling);
        // The hook captures this counter by reference, so it is declared inside the loop and
        // starts at zero for each case.
        int cancels = 0;
        response.setTransferCancellation([&] { ++cancels; });
        if (c.fits) {
            EXPECT_EQ(platform::async::syncWait(response.data()).size(), c.bytes);
            EXPECT_EQ(cancels, 0);
            continue;
        }
        // Caught by hand because the text matters: it must give the limit in bytes and the name of
        // the setting, so that someone reading a log knows what to change.
        try {
            (void)platform::async::syncWait(response.data());
            ADD_FAILURE() << "read past the ceiling";
        } catch (const ClientError &error) {
            EXPECT_NE(error.description().find("ceiling of 100 bytes"), std::string::npos) << error.description();
            EXPECT_NE(error.description().find("maximumResponseBodyBytes"), std::string::npos);
        }
        EXPECT_EQ(cancels, 1) << "the transfer is stopped";
        EXPECT_EQ(response.body().stream(), stream) << "nothing read is kept as the body";
    }

    // Without a ceiling (a response no engine made) the body is read whole; a copy keeps the ceiling and the hook.
    HTTPResponse plain(
        Headers(), HTTPStatusCode::ok, ByteStream::stream(std::make_shared<BufferedStream>(Data(500, 'y'), true)));
    // 500 bytes is five times the ceiling used above. The limit belongs to a single response, and
    // none was set on this one.
    EXPECT_EQ(platform::async::syncWait(plain.data()).size(), 500u);
    HTTPResponse capped(Headers(), HTTPStatusCode::ok, ByteStream::noStream());
    capped.setBodyCeiling(kCeiling);
    int cancels = 0;
    capped.setTransferCancellation([&] { ++cancels; });
    auto copy = capped.copy();
    EXPECT_EQ(copy->bodyCeiling(), kCeiling);
    // The copy calls the hook set on capped, so stopping the transfer works from either object.
    copy->cancelTransfer();
    EXPECT_EQ(cancels, 1);
}

// An engine fills a response from its own thread while another reads and copies it.
TEST(HTTPResponseConcurrency, ReadWhileAnotherThreadSetsItsParts) {
    auto response = std::make_shared<HTTPResponse>();
    constexpr int kRounds = 2000;
    // The three setters are separate calls, so a reader may see the headers of one round beside
    // the status of another. The reader therefore checks the status alone and never a combination
    // of parts.
    std::thread engine([&] {
        for (int i = 0; i < kRounds; ++i) {
            Headers headers;
            headers.add("X-Round", std::to_string(i));
            response->setHeaders(headers);
            response->setStatusCode(i % 2 == 0 ? HTTPStatusCode::ok : HTTPStatusCode::accepted);
            response->setBody(ByteStream::data(textBytes(std::to_string(i))));
        }
    });
    // The results of the last three calls are discarded; they run so that reading, printing and
    // copying overlap with the writes.
    std::thread reader([&] {
        for (int i = 0; i < kRounds; ++i) {
            const HTTPStatusCode status = response->statusCode();
            EXPECT_TRUE(
                status == HTTPStatusCode::processing || status == HTTPStatusCode::ok ||
                status == HTTPStatusCode::accepted);
            (void)response->headers().value("x-round");
            (void)response->debugDescriptionWithBody();
            (void)response->copy();
        }
    });
    engine.join();
    reader.join();
    // Both threads are joined, so the last round, 1999, must be what headers and body hold.
    EXPECT_EQ(response->headers().value("X-Round"), std::to_string(kRounds - 1));
    EXPECT_EQ(*response->body().data(), textBytes(std::to_string(kRounds - 1)));
}

} // namespace
