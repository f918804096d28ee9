// The HTTP model to and from the facade's requests, and what the C message then holds.
#include "clientruntime/CRTConversions.h"

#include "clientruntime/StreamableHttpBody.h"
#include "clientruntime/URIBuilder.h"

#include "runtimekit/HTTP2Request.h"

#include "support/TestStreams.h"

#include <gtest/gtest.h>

namespace clientruntime::crt_conversions_test {

using testing::ScriptedStream;

// Builds the PUT request that the tests start from. The path is handed over already
// percent-encoded, and the conversions are expected to pass it on as it is. The host goes to the
// builder alone, not into the headers, so an expected header list holds a Host entry only where a
// test adds one.
std::shared_ptr<HTTPRequest> request(std::vector<URIQueryItem> items, Headers headers, ByteStream body) {
    HTTPRequestBuilder builder;
    builder.withMethod(HTTPMethodType::put).withHost("example.com").withPath("/a%20b/c").withBody(std::move(body));
    builder.withQueryItems(items);
    builder.setHeaders(std::move(headers));
    return builder.build();
}

TEST(CRTConversions, HeadersBecomeOneFacadeHeaderPerEntryAndMergeBack) {
    Headers headers;
    // Values of one entry are joined with a comma, so "a" and "b" become "a,b". An entry without
    // values still yields a header, with an empty text, and is not dropped.
    headers.add("X-Two", std::vector<std::string>{"a", "b"});
    headers.add("Empty", std::vector<std::string>{});
    headers.add("Host", "example.com");
    EXPECT_EQ(
        toHttpHeaders(headers),
        (std::vector<runtimekit::HTTPHeader>{{"X-Two", "a,b"}, {"Empty", ""}, {"Host", "example.com"}}));

    // Names match without regard to case when merging back. The first spelling and position win,
    // and the values keep their order: "1" then "2" under "X-Amz-Date".
    Headers back = headersFromHttpHeaders({{"X-Amz-Date", "1"}, {"x-amz-date", "2"}, {"Other", "3"}});
    ASSERT_EQ(back.count(), 2U);
    EXPECT_EQ(back.headers()[0].name, "X-Amz-Date");
    EXPECT_EQ(back.headers()[0].value, (std::vector<std::string>{"1", "2"}));

    // Onto a list with entries, copied or taken alike: long texts (past a short string's inline room) included.
    const std::string longValue(40, 'v');
    // Against the entries already in back, "other" joins "Other" as a second value, while the long
    // name matches nothing and goes to the end. Two entries therefore become three.
    const std::vector<runtimekit::HTTPHeader> more{{"other", longValue}, {"X-Long-Header-Name-Past-Inline", "x"}};
    Headers copied = back;
    addAll(copied, more);
    Headers taken = back;
    // addAll() may empty the list it takes, so it gets a copy, and that copy is not read
    // afterwards.
    std::vector<runtimekit::HTTPHeader> givenUp = more;
    addAll(taken, std::move(givenUp));
    ASSERT_EQ(taken.count(), 3U);
    EXPECT_EQ(taken.headers()[1].name, "Other");
    EXPECT_EQ(taken.headers()[1].value, (std::vector<std::string>{"3", longValue}));
    EXPECT_EQ(taken.headers()[2].name, "X-Long-Header-Name-Past-Inline");
    // Both ways of adding must end in the same list, so the detailed checks on the taken one hold
    // for the copied one too.
    EXPECT_EQ(taken.headers(), copied.headers());
}

TEST(CRTConversions, RequestsCarryMethodPathQueryAndHeaders) {
    Headers headers;
    headers.add("Content-Type", "text/plain");
    headers.add("X-List", std::vector<std::string>{"1", "2"});
    headers.add("X-None", std::vector<std::string>{});
    headers.add("", "nameless");

    auto plain = toHttpRequest(*request({}, headers, ByteStream::data(Data{'h', 'i'})));
    EXPECT_EQ(plain->method(), "PUT");
    EXPECT_EQ(plain->path(), "/a%20b/c");
    // One header per entry in list order, values joined; a nameless one is left out.
    EXPECT_EQ(
        plain->getHeaders(),
        (std::vector<runtimekit::HTTPHeader>{{"Content-Type", "text/plain"}, {"X-List", "1,2"}, {"X-None", ""}}));
    ASSERT_NE(plain->body(), nullptr);
    EXPECT_EQ(plain->body()->length(), 2U);

    auto slash = toHttpRequest(*request({}, Headers(), ByteStream::noStream()));
    ASSERT_NE(slash->body(), nullptr); // a body that is empty, for every kind
    EXPECT_EQ(slash->body()->length(), 0U);

    // An item without a value is written as its bare name, "flag", while one with an empty value
    // keeps the equals sign, "e=". A server can tell the two apart, so the conversion must not
    // fold them together.
    auto queried = toHttpRequest(*request({{"a", "1"}, {"flag", std::nullopt}, {"e", ""}}, headers, ByteStream()));
    EXPECT_EQ(queried->path(), "/a%20b/c?a=1&flag&e=");
}

// Chunking needs all of these at once: a stream body, a known length, at least 1,048,576 bytes and
// a Transfer-Encoding that is exactly "chunked" in any case. Each refused case differs from the
// one at the threshold in a single condition, so a failure points at the condition that broke.
TEST(CRTConversions, OnlyLargeKnownStreamsMarkedChunkedGoOutInChunks) {
    struct Case {
        const char *name;
        ByteStream body;
        const char *transferEncoding;
        bool chunked;
    };
    auto stream = [](std::size_t size, bool knowsLength) {
        return ByteStream::stream(std::make_shared<ScriptedStream>(Data(size), knowsLength, true));
    };
    const Case cases[] = {
        {"one byte short of the threshold", stream(1'048'575, true), "chunked", false},
        {"at the threshold", stream(1'048'576, true), "chunked", true},
        {"in capitals", stream(1'048'576, true), "Chunked", true},
        {"unknown length", stream(1'048'576, false), "chunked", false},
        {"a list of codings", stream(1'048'576, true), "gzip,chunked", false},
        {"no header", stream(1'048'576, true), nullptr, false},
        {"data", ByteStream::data(Data(1'048'576)), "chunked", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Headers headers;
        // Null stands for no header at all, which is not the same input as a header with an empty
        // value.
        if (c.transferEncoding) {
            headers.add("Transfer-Encoding", c.transferEncoding);
        }
        auto model = request({}, headers, c.body);
        // The next two checks tie isChunked() to the conversion in both directions: a chunked
        // request must have no body, and any other must still have one. If the two disagreed, the
        // body would be sent twice or not at all.
        EXPECT_EQ(isChunked(*model), c.chunked);
        // The engine writes a chunked body itself: the facade request then has none.
        EXPECT_EQ(toHttpRequest(*model)->body() == nullptr, c.chunked);
    }
}

TEST(CRTConversions, Http2RequestsLoseTransferEncodingAndBody) {
    Headers headers;
    headers.add("Transfer-Encoding", "chunked");
    // The second spelling differs only in case, so removal has to ignore case and leave neither
    // value behind.
    headers.add("transfer-encoding", "chunked");
    headers.add("Accept", "*/*");
    auto crtRequest = toHttp2Request(*request({{"q", "1"}}, headers, ByteStream::data(Data{1, 2, 3})));
    EXPECT_EQ(crtRequest->body(), nullptr);
    EXPECT_EQ(crtRequest->getHeaderValue("Transfer-Encoding"), std::nullopt);
    EXPECT_EQ(crtRequest->getHeaders(), (std::vector<runtimekit::HTTPHeader>{{"Accept", "*/*"}}));
    // The form made for HTTP/2 is still an HTTPRequest underneath, with path and query in its path
    // and not among its headers. The cast is checked first because the next line dereferences it.
    auto *http1Form = dynamic_cast<runtimekit::HTTPRequest *>(crtRequest.get());
    ASSERT_NE(http1Form, nullptr);
    EXPECT_EQ(http1Form->path(), "/a%20b/c?q=1");
}

// The engine makes the HTTP/2 message directly: it must be the one a stream makes of toHttp2Request()'s form.
TEST(CRTConversions, Http2MessageIsTheFormTheStreamWouldMakeOfTheHttp2Request) {
    struct Case {
        const char *name;
        std::vector<URIQueryItem> items;
        std::vector<std::pair<std::string, std::vector<std::string>>> headers;
    };
    const std::string longHost(40, 'h');
    const Case cases[] = {
        {"no headers", {}, {}},
        {"host, query and mixed case",
         {{"q", "1"}, {"r", "a b"}},
         {{"Host", {"example.com:8443"}}, {"X-Mixed", {"V"}}}},
        {"host in capitals, after other headers", {}, {{"Accept", {"*/*"}}, {"HOST", {"h"}}}},
        {"host of two values", {}, {{"host", {"a", "b"}}}},
        {"long host", {}, {{"Host", {longHost}}}},
        {"host with blanks", {}, {{"Host", {"  padded  "}}}},
        {"connection-specific ones",
         {},
         {{"Connection", {"keep-alive"}},
          {"Transfer-Encoding", {"chunked"}},
          {"Keep-Alive", {"5"}},
          {"Upgrade", {"h2c"}},
          {"Proxy-Connection", {"x"}},
          {"Content-Type", {"text/plain"}}}},
        {"lists, empty values and a nameless entry",
         {},
         {{"X-List", {"1", "2"}}, {"X-None", {}}, {"", {"nameless"}}, {"X-Blank", {" v "}}}},
        {"names like pseudo-headers", {}, {{"Accept", {"*/*"}}, {":Odd", {"1"}}, {":Two", {"2"}}}},
        {"a name like a pseudo-header first", {}, {{":First", {"1"}}, {"Host", {"h"}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Headers headers;
        // Entries are built as Header objects so that an empty name or an empty value list reaches
        // both conversions just as the table gives it.
        for (const auto &[name, values] : c.headers) {
            headers.add(Header(name, values));
        }
        auto model = request(c.items, headers, ByteStream::data(Data{1, 2, 3}));
        // The reference result takes the long way, through toHttp2Request() and then
        // convertedFrom(). Since it is computed and not written out, a new case needs only its
        // input.
        std::unique_ptr<runtimekit::HTTP2Request> converted =
            runtimekit::HTTP2Request::convertedFrom(*toHttp2Request(*model));
        ASSERT_NE(converted, nullptr);
        std::unique_ptr<runtimekit::HTTP2Request> direct = toHttp2Message(*model);
        EXPECT_EQ(direct->getHeaders(), converted->getHeaders());
        EXPECT_EQ(direct->body(), nullptr);
    }
}

TEST(CRTConversions, ASignedRequestIsCarriedBackIntoTheBuilder) {
    auto original = request({{"old", "1"}}, Headers(), ByteStream::data(Data{'x'}));
    // The signed request differs from the original in method, path, query and headers, which shows
    // what update() takes over. The method stays PUT although this one says GET, and the host
    // stays "example.com" although the Host headers say otherwise.
    runtimekit::HTTPRequest signedRequest(
        "GET",
        "/signed%2Fpath?X-Sig=a%2Bb&empty=&flag",
        {{"Authorization", "AWS4 Credential=k, Signature=abc"}, {"host", "h"}, {"Host", "i"}});

    auto builder = original->toBuilder();
    // Both are set on the builder only. The header must vanish, because the signed headers replace
    // the whole list, while the port must survive.
    builder->withHeader("Stale", "1").withPort(8443);
    update(*builder, signedRequest, *original);
    EXPECT_EQ(builder->methodType(), HTTPMethodType::put);
    EXPECT_EQ(builder->host(), "example.com");
    EXPECT_EQ(builder->path(), "/signed%2Fpath");
    // The old item is gone and the new values stay encoded: "a%2Bb" is not turned into "a+b",
    // which would no longer match what was signed.
    EXPECT_EQ(
        builder->queryItems(), (std::vector<URIQueryItem>{{"X-Sig", "a%2Bb"}, {"empty", ""}, {"flag", std::nullopt}}));
    EXPECT_FALSE(builder->headers().exists("Stale"));
    EXPECT_EQ(builder->headers().value("HOST"), "h,i");
    // Authorization is one entry, and "host" and "Host" merge into the other with the value "h,i".
    EXPECT_EQ(builder->headers().count(), 2U);
    EXPECT_EQ(builder->port(), 8443);
    EXPECT_EQ(builder->body().data()->size(), 1U);

    // No query empties the items; a path that does not parse leaves them; HTTP/2 requests carry no path.
    runtimekit::HTTPRequest noQuery("GET", "/plain");
    EXPECT_TRUE(update(*builder, noQuery, *original).queryItems().empty());
    // The previous update left no items, so one is added here to show that the failed parse below
    // does not clear it.
    builder->withQueryItem({"kept", "1"});
    runtimekit::HTTPRequest unparsable("GET", "/a b");
    EXPECT_EQ(update(*builder, unparsable, *original).path(), "/plain");
    EXPECT_EQ(builder->queryItems().size(), 1U);
    runtimekit::HTTP2Request http2(std::vector<runtimekit::HTTPHeader>{{":path", "/other?x=1"}});
    EXPECT_EQ(update(*builder, http2, *original).path(), "/plain");
}

// The value is cut at each "=" and empty pieces do not count. "Cred=a, Signature=f00d==" gives
// "Cred", "a, Signature" and "f00d", so the result is "f00d"; "===" leaves no piece and gives
// nothing. A second Authorization header is not consulted.
TEST(CRTConversions, TheSignatureIsTheLastPieceOfTheFirstAuthorization) {
    EXPECT_EQ(signature(runtimekit::HTTPRequest("GET", "/")), std::nullopt);
    EXPECT_EQ(signature(runtimekit::HTTPRequest("GET", "/", {{"Authorization", "==="}})), std::nullopt);
    EXPECT_EQ(
        signature(runtimekit::HTTPRequest(
            "GET", "/", {{"Authorization", "Cred=a, Signature=f00d=="}, {"Authorization", "Signature=second"}})),
        "f00d");
}

} // namespace clientruntime::crt_conversions_test
