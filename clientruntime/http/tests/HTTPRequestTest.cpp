/*
 * Checks how an HTTPRequestBuilder, the HTTPRequest it builds and the platform's UrlRequest turn
 * into one another, and what is kept or dropped on the way. Builder steps collect the method,
 * destination parts, headers and body; build() copies them into a separate request, toBuilder()
 * leads back, and makeURLRequest() reads the body and produces the platform form. One table of
 * URIs serves two tests, a split by Python's urllib.parse and a round trip through toBuilder(). A
 * builder's header list and its request's share a lock but not their contents, which the last test
 * strains with three threads.
 */
#include "clientruntime/HTTPRequest.h"

#include "clientruntime/BufferedStream.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/Endpoint.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/RequestMessage.h"
#include "clientruntime/RequestMessageSerializer.h"
#include "clientruntime/ResponseMessageDeserializer.h"
#include "clientruntime/URIBuilder.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/testing/Python.h"

#include <gtest/gtest.h>

#include <functional>

#include <sstream>
#include <thread>

namespace {

using namespace clientruntime;

using Texts = std::vector<std::string>;
using Items = std::vector<URIQueryItem>;

// These run at compile time. The third one keeps the concept narrow: a builder must not pass for a
// finished request.
static_assert(RequestMessage<HTTPRequest>);
static_assert(RequestMessageBuilder<HTTPRequestBuilder>);
static_assert(!RequestMessage<HTTPRequestBuilder>);

// The shapes the serialisation and deserialisation steps take over these types.
struct TextSerializer {
    using InputType = std::string;
    using RequestType = HTTPRequest;
    // The text is copied into the body, so the input need not outlive the builder.
    void apply(const std::string &input, HTTPRequestBuilder &builder, Context &) const {
        builder.withBody(ByteStream::data(Data(input.begin(), input.end())));
    }
};
struct TextDeserializer {
    using OutputType = std::string;
    using ResponseType = HTTPResponse;
    // No body is needed, since the concept looks only at the signature and nothing calls this.
    platform::async::Task<std::string> deserialize(std::shared_ptr<HTTPResponse>, std::shared_ptr<Context>) const;
};
// Declares int as its input while apply takes a string. An int does not convert to std::string, so
// the concept has to reject the pair even though both members exist.
struct WrongInput {
    using InputType = int;
    using RequestType = HTTPRequest;
    void apply(const std::string &, HTTPRequestBuilder &, Context &) const;
};
static_assert(RequestMessageSerializer<TextSerializer>);
static_assert(ResponseMessageDeserializer<TextDeserializer>);
static_assert(!RequestMessageSerializer<WrongInput>);
// The serializer has neither an OutputType nor a deserialize member, so it cannot pass as a
// deserializer.
static_assert(!ResponseMessageDeserializer<TextSerializer>);

Data bytesOf(std::string_view text) {
    return Data(text.begin(), text.end());
}

TEST(HTTPMethodType, RawTextsAreExact) {
    const std::pair<HTTPMethodType, const char *> methods[] = {
        {HTTPMethodType::connect, "CONNECT"},
        {HTTPMethodType::delete_, "DELETE"},
        {HTTPMethodType::get, "GET"},
        {HTTPMethodType::head, "HEAD"},
        {HTTPMethodType::options, "OPTIONS"},
        {HTTPMethodType::patch, "PATCH"},
        {HTTPMethodType::post, "POST"},
        {HTTPMethodType::put, "PUT"},
        {HTTPMethodType::trace, "TRACE"},
    };
    for (const auto &[method, text] : methods) {
        SCOPED_TRACE(text);
        EXPECT_EQ(rawValue(method), text);
        EXPECT_EQ(httpMethodTypeFromRawValue(text), method);
    }
    // Lookup is case-sensitive, and an unknown or empty text gives nullopt instead of falling back
    // to get.
    EXPECT_EQ(httpMethodTypeFromRawValue("get"), std::nullopt);
    EXPECT_EQ(httpMethodTypeFromRawValue("Post"), std::nullopt);
    EXPECT_EQ(httpMethodTypeFromRawValue(""), std::nullopt);
}

TEST(HTTPRequestBuilder, ANewBuilderBuildsAnEmptyGet) {
    const std::shared_ptr<HTTPRequest> request = HTTPRequestBuilder().build();
    EXPECT_EQ(request->method(), HTTPMethodType::get);
    EXPECT_EQ(request->destination().scheme(), URIScheme::https);
    EXPECT_EQ(request->host(), "");
    EXPECT_EQ(request->path(), "/");
    EXPECT_EQ(request->destination().port(), std::nullopt);
    EXPECT_TRUE(request->queryItems().empty());
    // A new builder has the noStream case, which is distinct from a data body that happens to be
    // empty.
    EXPECT_EQ(request->body().kind(), ByteStream::Case::noStream);
    EXPECT_TRUE(request->headers().isEmpty());
    EXPECT_TRUE(request->trailingHeaders().isEmpty());
    EXPECT_EQ(request->destination().username(), std::nullopt);
    EXPECT_EQ(request->destination().fragment(), std::nullopt);
}

TEST(HTTPRequestBuilder, EveryStep) {
    HTTPRequestBuilder builder;
    builder.withMethod(HTTPMethodType::put)
        .withProtocol(URIScheme::http)
        .withHost("api.example.com")
        .withPath("/v1/items")
        .withPort(8080)
        .withBody(ByteStream::data(bytesOf("payload")))
        .withQueryItem({"a", "1"})
        .withQueryItems({{"b", std::nullopt}, {"c", "3"}})
        .withQueryItems({{"d", "4"}});
    // Both the single and the list step append in call order, so the second list does not replace
    // the first. An item with nullopt has no value at all, which is not the same as an empty one.
    EXPECT_EQ(builder.queryItems(), (Items{{"a", "1"}, {"b", std::nullopt}, {"c", "3"}, {"d", "4"}}));
    // Comparing addresses shows that both accessors return the same list and not equal copies.
    EXPECT_EQ(&builder.currentQueryItems(), &builder.queryItems());
    builder.replacingQueryItems({{"z", "26"}});
    EXPECT_EQ(builder.queryItems(), (Items{{"z", "26"}}));
    EXPECT_EQ(builder.withPort(std::nullopt).port(), std::nullopt);
    builder.withPort(8443);

    // The second call differs only in case, so its value joins the existing entry, which keeps the
    // spelling "Accept".
    builder.withHeader("Accept", "text/plain").withHeader("accept", "application/json");
    EXPECT_EQ(
        builder.headers().headers(), std::vector<Header>{Header("Accept", Texts{"text/plain", "application/json"})});
    Headers more;
    more.add("accept", "*/*");
    builder.withHeaders(more);
    EXPECT_EQ(builder.headers().count(), 2u) << "withHeaders appends without merging";
    // An update replaces the first matching entry in place, spelling included, so its two values
    // become one. The later "accept" entry stays as it was, and a name not yet present is added at
    // the end.
    builder.updateHeader("ACCEPT", "only").updateHeader("X-List", Texts{"1", "2"});
    EXPECT_EQ(
        builder.headers().headers(),
        (std::vector<Header>{Header("ACCEPT", "only"), Header("accept", "*/*"), Header("X-List", Texts{"1", "2"})}));
    builder.withTrailers(more).updateTrailer("X-Checksum", Texts{"abc"});
    EXPECT_EQ(
        builder.trailingHeaders().headers(),
        (std::vector<Header>{Header("accept", "*/*"), Header("X-Checksum", "abc")}));

    const std::shared_ptr<HTTPRequest> request = builder.build();
    EXPECT_EQ(request->method(), HTTPMethodType::put);
    ASSERT_TRUE(request->destination().url().has_value());
    // The port is the last one set, 8443 and not 8080, and the query holds only the item left by
    // the replacement.
    EXPECT_EQ(request->destination().url()->absoluteString(), "http://api.example.com:8443/v1/items?z=26");
    EXPECT_EQ(*request->body().data(), bytesOf("payload"));
    EXPECT_EQ(request->headers(), builder.headers());
    EXPECT_TRUE(request->trailingHeaders().isEmpty()) << "build() carries no trailers";

    // The built request's list is a copy with the builder's lock: edits stay apart.
    EXPECT_EQ(request->headers().lock(), builder.headers().lock());
    request->withHeader("X-Request", "r");
    builder.withHeader("X-Builder", "b");
    EXPECT_FALSE(builder.headers().exists("X-Request"));
    EXPECT_FALSE(request->headers().exists("X-Builder"));
    // Removal ignores case too, so "x-request" takes out "X-Request".
    request->withoutHeader("x-request");
    EXPECT_FALSE(request->headers().exists("X-Request"));

    // Building twice gives two independent requests of equal content.
    const std::shared_ptr<HTTPRequest> again = builder.build();
    // This compares pointers: the second build must be another object. The body change below then
    // shows that the two requests do not share their body.
    EXPECT_NE(again, request);
    EXPECT_EQ(again->destination(), request->destination());
    again->withBody(ByteStream::noStream());
    EXPECT_EQ(request->body().kind(), ByteStream::Case::data);
}

TEST(HTTPRequestBuilder, Signature) {
    struct Case {
        const char *name;
        std::optional<std::string> authorization;
        std::optional<std::string> want;
    };
    // The signature is the last non-empty piece after splitting at "=". "a=b==" has the pieces "a"
    // and "b" and gives "b", "===" has none and gives nullopt, and a text without a sign is one
    // piece and comes back whole.
    const Case cases[] = {
        {"no header", std::nullopt, std::nullopt},
        {"two signs", "Credential=AK/x, Signature=abc123", "abc123"},
        {"ends in a sign", "Signature=abc=", "abc"},
        {"ends in two signs", "a=b==", "b"},
        {"a single sign", "=", std::nullopt},
        {"only signs", "===", std::nullopt},
        {"no sign", "Bearer token", "Bearer token"},
        {"empty", "", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HTTPRequestBuilder builder;
        // Leaving the header out differs from setting an empty one, though both cases expect
        // nullopt.
        if (c.authorization) {
            builder.withHeader("authorization", *c.authorization);
        }
        EXPECT_EQ(builder.signature(), c.want);
    }
    // Several values are joined with "," first.
    HTTPRequestBuilder twice;
    twice.withHeader("Authorization", "a=1").withHeader("Authorization", "b=2");
    // The joined text "a=1,b=2" splits into "a", "1,b" and "2", so the last value decides.
    EXPECT_EQ(twice.signature(), "2");
}

TEST(HTTPRequest, Descriptions) {
    HTTPRequestBuilder builder;
    builder.withMethod(HTTPMethodType::post)
        .withHost("api.example.com")
        .withPath("/v1/a b")
        .withPort(8443)
        .withHeader("Content-Type", "text/plain")
        .withHeader("Authorization", "Signature=abc")
        .withQueryItems(
            {{"X-Kexo-Signature", "deadbeef"}, {"x-kexo-security-token", "FQoG"}, {"a", "1"}, {"flag", std::nullopt}})
        .withBody(ByteStream::data(bytesOf("12345")));
    const std::shared_ptr<HTTPRequest> request = builder.build();
    // Headers appear sorted by name, not in the order they were added. The Authorization value and
    // the two X-Kexo query values become ***, in either case of the name, and "flag" has no "="
    // because it has no value.
    const std::string withPort =
        "POST https:8443 \n Path: /v1/a%20b \n Headers: Authorization: ***, \n"
        "Content-Type: text/plain \n Query: X-Kexo-Signature=***&x-kexo-security-token=***&a=1&flag";
    EXPECT_EQ(request->description(), withPort);
    EXPECT_EQ(request->debugDescription(), withPort);
    EXPECT_EQ(request->debugDescriptionWithBody(), withPort + "\nRequestBody: 5 bytes");

    // This value joins the Authorization entry already there, so that entry then prints two masks,
    // one for each value.
    builder.withPort(std::nullopt).replacingQueryItems({}).withHeader("authorization", "again");
    // addAll appends without merging, which leaves a second entry spelled in lower case. It sorts
    // after Content-Type because lower-case letters follow upper-case ones in byte order, and it
    // must be masked as well.
    builder.headers().addAll(Headers(std::map<std::string, std::string>{{"authorization", "lower"}}));
    const std::shared_ptr<HTTPRequest> plain = builder.build();
    EXPECT_EQ(
        plain->description(),
        "POST https: \n Path: /v1/a%20b \n Headers: Authorization: ***, ***, \nContent-Type: text/plain, \n"
        "authorization: *** \n Query: ");
    // Both spellings of the header have to disappear here, not just the first entry.
    EXPECT_EQ(
        plain->debugDescriptionWithoutAuthorizationHeader(),
        "POST https: \n Path: /v1/a%20b \n Headers: Content-Type: text/plain \n Query: ");

    HTTPRequestBuilder cookies;
    // Leaving out Authorization does not lift the masking of other headers: the cookie still
    // prints as ***.
    cookies.withHeader("Cookie", "session=s3cr3t").withHeader("Authorization", "x");
    EXPECT_EQ(
        cookies.build()->debugDescriptionWithoutAuthorizationHeader(),
        "GET https: \n Path: / \n Headers: Cookie: *** \n Query: ");
}

TEST(HTTPRequest, EndpointsAndRequestsMakeEachOther) {
    Headers headers;
    headers.add("X-Endpoint", "1");
    // The URL has a port, a path and a query, so comparing destinations covers more than the host.
    Endpoint endpoint(
        "https://svc.example.com:8443/base?x=1", headers, {{"authSchemes", platform::foundation::Value(1)}});
    HTTPRequest request(HTTPMethodType::delete_, endpoint, ByteStream::noStream());
    EXPECT_EQ(request.destination(), endpoint.uri());
    EXPECT_EQ(request.headers(), headers);
    EXPECT_TRUE(request.trailingHeaders().isEmpty());
    const Endpoint back = request.endpoint();
    EXPECT_EQ(back.uri(), endpoint.uri());
    EXPECT_EQ(back.headers(), headers);
    EXPECT_TRUE(back.properties().empty()) << "the properties are not kept";
}

// One request's parts as given to the builder, and next to them what a server should decode from
// the URL. The two differ where the input holds escapes, upper-case host letters or items without
// a value.
struct UriCase {
    const char *host;
    const char *path;
    std::optional<std::uint16_t> port;
    Items items;
    // What the server reads back: the decoded path, the host Python names, the decoded pairs.
    const char *wantPath;
    const char *wantHost;
    // parse_qsl gives an empty string both for "flag" and for "empty=", so an item with nullopt is
    // expected back as "".
    std::vector<std::pair<std::string, std::string>> wantItems;
};

// A stray percent sign must be escaped ("/100%" comes back whole), but an escape already in the
// input is kept, so "%41" is read as "A". A plus sign needs escaping because parse_qsl reads a
// bare one as a space. Other rows cover an IPv6 host, the highest port 65535, non-ASCII text and
// reserved characters inside names and values. Python lower-cases the host, so "EXAMPLE.com" is
// expected as "example.com".
const UriCase kUriCases[] = {
    {"example.com", "/", std::nullopt, {}, "/", "example.com", {}},
    {"api.example.com", "/v1/users/a b", 8443, {{"q", "a b"}}, "/v1/users/a b", "api.example.com", {{"q", "a b"}}},
    {"127.0.0.1", "/x;y", 80, {{"a&b", "c=d"}}, "/x;y", "127.0.0.1", {{"a&b", "c=d"}}},
    {"::1",
     "/100%",
     65535,
     {{"k", "v+w"}, {"flag", std::nullopt}, {"empty", ""}},
     "/100%",
     "::1",
     {{"k", "v+w"}, {"flag", ""}, {"empty", ""}}},
    {"EXAMPLE.com",
     "/already%20encoded;semi",
     std::nullopt,
     {{"x", "%41"}, {"y", "b c"}},
     "/already encoded;semi",
     "example.com",
     {{"x", "A"}, {"y", "b c"}}},
    {"h.example",
     "/caf\u00e9/\u65e5\u672c",
     443,
     {{"name", "\u00e9t\u00e9 #1?/"}},
     "/caf\u00e9/\u65e5\u672c",
     "h.example",
     {{"name", "\u00e9t\u00e9 #1?/"}}},
    {"h.example",
     "/a/b:c@d/~x",
     std::nullopt,
     {{"r", ":/?#[]@!$&'()*+,;="}, {"=", "&"}},
     "/a/b:c@d/~x",
     "h.example",
     {{"r", ":/?#[]@!$&'()*+,;="}, {"=", "&"}}},
    {"h.example", "/%7Euser/a%2Fb", std::nullopt, {{"%7E", "%20"}}, "/~user/a/b", "h.example", {{"~", " "}}},
};

std::shared_ptr<HTTPRequest> requestOf(const UriCase &c) {
    HTTPRequestBuilder builder;
    builder.withHost(c.host).withPath(c.path).withPort(c.port).withQueryItems(c.items).withHeader("X-A", "1");
    return builder.build();
}

// The URL of each request, split by urllib.parse as a server would, gives back the parts that went in.
TEST(HTTPRequestBuilder, URIsSplitByPythonGiveBackTheirParts) {
    // The script takes one hex-encoded URL per word and prints one JSON array per URL: host, port,
    // decoded path and decoded pairs. keep_blank_values is needed, or items without a value would
    // be dropped.
    const char *script = "import json, sys, urllib.parse\n"
                         "for line in open(sys.argv[1]).read().split():\n"
                         "    s = urllib.parse.urlsplit(bytes.fromhex(line).decode())\n"
                         "    print(json.dumps([s.hostname, s.port, urllib.parse.unquote(s.path),\n"
                         "                      urllib.parse.parse_qsl(s.query, keep_blank_values=True)]))\n";
    std::string input;
    for (const UriCase &c : kUriCases) {
        const std::optional<platform::foundation::Url> url = requestOf(c)->destination().url();
        ASSERT_TRUE(url.has_value()) << c.path;
        // Hex keeps each URL a single word whatever characters it holds, since the script splits
        // its input at white space.
        input += testsupport::hexEncoded(url->absoluteString()) + "\n";
    }
    const auto python = testsupport::runPython(script, input);
    ASSERT_EQ(python.status, 0) << python.out;
    // The script answers in input order, so going through the table again pairs each line with its
    // case.
    std::istringstream lines(python.out);
    for (const UriCase &c : kUriCases) {
        SCOPED_TRACE(c.path);
        std::string line;
        ASSERT_TRUE(static_cast<bool>(std::getline(lines, line)));
        const platform::foundation::Value parts = platform::foundation::readJson(line);
        const auto &array = *parts.ifArray();
        EXPECT_EQ(*array[0].ifString(), c.wantHost);
        // A URL without a port gives None in Python and null in JSON. The row with 443 expects the
        // number, so the port must be written out even where it is the default of https.
        if (c.port) {
            EXPECT_EQ(*array[1].ifInteger(), *c.port);
        } else {
            EXPECT_TRUE(array[1].isNull());
        }
        EXPECT_EQ(*array[2].ifString(), c.wantPath);
        std::vector<std::pair<std::string, std::string>> items;
        for (const auto &pair : *array[3].ifArray()) {
            items.emplace_back(*(*pair.ifArray())[0].ifString(), *(*pair.ifArray())[1].ifString());
        }
        EXPECT_EQ(items, c.wantItems);
    }
}

TEST(HTTPRequest, ToBuilderBuildsTheSameRequest) {
    for (const UriCase &c : kUriCases) {
        SCOPED_TRACE(c.path);
        const std::shared_ptr<HTTPRequest> request = requestOf(c);
        // Trailers are added to the built request itself, because build() would not have carried
        // them over from the builder.
        request->trailingHeaders().add("X-Trailer", "t");
        request->withBody(ByteStream::data(bytesOf("body")));
        const std::shared_ptr<HTTPRequestBuilder> builder = request->toBuilder();
        EXPECT_EQ(builder->trailingHeaders().headers(), std::vector<Header>{Header("X-Trailer", "t")});
        const std::shared_ptr<HTTPRequest> again = builder->build();
        EXPECT_EQ(again->destination(), request->destination());
        EXPECT_EQ(again->method(), request->method());
        EXPECT_EQ(again->headers(), request->headers());
        EXPECT_EQ(*again->body().data(), bytesOf("body"));
        // Going round a second time must change nothing, which would fail if escapes such as "%20"
        // were encoded again on each pass.
        EXPECT_EQ(again->toBuilder()->build()->destination(), request->destination());
    }
    // User, password and fragment do not travel.
    HTTPRequest withUser(
        HTTPMethodType::get,
        URIBuilder().withHost("h").withUsername("u").withPassword("p").withFragment("f").build(),
        Headers(),
        ByteStream::noStream());
    // The builder and the request in this chain die at the end of the statement, so the
    // destination is copied into a local.
    const URI rebuilt = withUser.toBuilder()->build()->destination();
    EXPECT_EQ(rebuilt.username(), std::nullopt);
    EXPECT_EQ(rebuilt.password(), std::nullopt);
    EXPECT_EQ(rebuilt.fragment(), std::nullopt);
}

// A builder from toBuilder() builds its request's destination as it was until a step changes a part of it; after any
// such step the destination is built from the builder's parts, as a new builder given the same steps builds it.
TEST(HTTPRequest, ToBuilderStepsThatChangeTheDestinationReachIt) {
    using Step = std::function<void(HTTPRequestBuilder &)>;
    // Each step touches one part of the destination, by setting, removing, appending or replacing
    // it. The last one sets the host it already has and is held to the same result as a fresh
    // builder given that step.
    const std::vector<std::pair<const char *, Step>> steps{
        {"host", [](HTTPRequestBuilder &b) { b.withHost("other.example.com"); }},
        {"path", [](HTTPRequestBuilder &b) { b.withPath("/b c"); }},
        {"port", [](HTTPRequestBuilder &b) { b.withPort(8080); }},
        {"no port", [](HTTPRequestBuilder &b) { b.withPort(std::nullopt); }},
        {"protocol", [](HTTPRequestBuilder &b) { b.withProtocol(URIScheme::http); }},
        {"query item", [](HTTPRequestBuilder &b) { b.withQueryItem(URIQueryItem("k", "v w")); }},
        {"query items", [](HTTPRequestBuilder &b) { b.withQueryItems({URIQueryItem("k", std::nullopt)}); }},
        {"replacing query items", [](HTTPRequestBuilder &b) { b.replacingQueryItems({URIQueryItem("r", "1")}); }},
        {"the same host again", [](HTTPRequestBuilder &b) { b.withHost("api.example.com"); }},
    };
    // The path is already escaped and the query value holds a raw space, so encoding twice or not
    // at all would show in the comparison.
    auto parts = [](HTTPRequestBuilder &b) {
        b.withHost("api.example.com").withPath("/a%20b").withPort(8443).withQueryItem(URIQueryItem("z", "2 6"));
    };
    HTTPRequestBuilder original;
    parts(original);
    const std::shared_ptr<HTTPRequest> request = original.build();
    for (const auto &[name, step] : steps) {
        SCOPED_TRACE(name);
        const std::shared_ptr<HTTPRequestBuilder> rebuilt = request->toBuilder();
        // Header, body and method are not parts of the destination, so after these steps it must
        // still equal the request's own.
        rebuilt->withHeader("X-Step", "1").withBody(ByteStream::data(bytesOf("b"))).withMethod(HTTPMethodType::put);
        EXPECT_EQ(rebuilt->build()->destination(), request->destination()) << "no part changed yet";
        step(*rebuilt);
        HTTPRequestBuilder fresh;
        // The fresh builder starts from the parts as the request reports them, so the step is the
        // one thing under test.
        fresh.withHost(request->host()).withPath(request->path()).withPort(8443).withQueryItems(request->queryItems());
        step(fresh);
        const std::shared_ptr<HTTPRequest> built = rebuilt->build();
        EXPECT_EQ(built->destination(), fresh.build()->destination());
        EXPECT_EQ(built->destination(), rebuilt->build()->destination()) << "the builder stays usable";
        EXPECT_EQ(built->method(), HTTPMethodType::put);
        EXPECT_TRUE(built->headers().exists("X-Step"));
    }
}

TEST(HTTPRequest, MakeURLRequest) {
    HTTPRequestBuilder builder;
    builder.withMethod(HTTPMethodType::patch)
        .withHost("api.example.com")
        .withPath("/a b")
        .withQueryItems({{"q", "1"}})
        .withHeader("X-Repeat", "one")
        .withHeader("Content-Type", "text/plain");
    // addAll leaves "x-repeat" as an entry of its own. The URL request has one field for each
    // name, so both values end up joined as "one, two" under the first spelling.
    builder.headers().addAll(Headers(std::map<std::string, std::string>{{"x-repeat", "two"}}));
    const std::shared_ptr<HTTPRequest> request = builder.build();
    const platform::net::UrlRequest urlRequest = platform::async::syncWait(HTTPRequest::makeURLRequest(request));
    EXPECT_EQ(urlRequest.url.absoluteString(), "https://api.example.com/a%20b?q=1");
    EXPECT_EQ(urlRequest.httpMethod, "PATCH");
    EXPECT_EQ(urlRequest.timeoutInterval, std::chrono::seconds(60));
    EXPECT_EQ(urlRequest.httpBody, std::nullopt) << "noStream has no body";
    // Making the URL request writes the body it read back into the request. A noStream body
    // therefore turns into the data case with a null pointer, so a caller has to check data()
    // before using it.
    EXPECT_EQ(request->body().kind(), ByteStream::Case::data);
    EXPECT_EQ(request->body().data(), nullptr) << "the data case without data";
    EXPECT_EQ(
        urlRequest.headerFields,
        (platform::net::UrlRequest::HeaderFields{{"X-Repeat", "one, two"}, {"Content-Type", "text/plain"}}));

    // A stream body is read whole and stays with the request as data.
    auto stream = std::make_shared<BufferedStream>(bytesOf("streamed"), true);
    // Reading uses the stream up, so keeping the bytes as data leaves the request with a body that
    // can still be read afterwards.
    request->withBody(ByteStream::stream(stream));
    const auto streamed = platform::async::syncWait(HTTPRequest::makeURLRequest(request));
    EXPECT_EQ(streamed.httpBody, bytesOf("streamed"));
    ASSERT_NE(request->body().data(), nullptr);
    EXPECT_EQ(*request->body().data(), bytesOf("streamed"));
}

TEST(HTTPRequest, MakeURLRequestFailures) {
    // A body that fails to read: the Part's error, the body unchanged.
    auto failing = std::make_shared<BufferedStream>(bytesOf("partial"));
    failing->closeWithError(std::make_exception_ptr(std::runtime_error("connection reset")));
    const std::shared_ptr<HTTPRequest> request =
        HTTPRequestBuilder().withHost("h.example").withBody(ByteStream::stream(failing)).build();
    try {
        (void)platform::async::syncWait(HTTPRequest::makeURLRequest(request));
        // FAIL records the failure and returns from the test, so a call that does not throw cannot
        // slip through to the checks below.
        FAIL() << "a failing body made a URL request";
    } catch (const ClientError &error) {
        // The stream's own "connection reset" error is replaced by a ClientError, whose message
        // speaks of the body conversion.
        EXPECT_EQ(error.errorCase(), ClientError::Case::serializationFailed);
        EXPECT_EQ(error.message(), "Failed to construct URLRequest due to HTTP body conversion failure.");
    }
    // The body is written back only after a successful read, so the same stream object is still in
    // place.
    EXPECT_EQ(request->body().stream(), failing) << "the body is unchanged";

    // No URL: neither host nor path.
    const std::shared_ptr<HTTPRequest> nowhere = HTTPRequestBuilder().withPath("").build();
    try {
        (void)platform::async::syncWait(HTTPRequest::makeURLRequest(nowhere));
        FAIL() << "a request without URL made a URL request";
    } catch (const ClientError &error) {
        // A missing URL has its own error case, so a caller can tell it from a body that failed.
        // The path was emptied by hand above because a new builder starts with "/".
        EXPECT_EQ(error.errorCase(), ClientError::Case::dataNotFound);
        EXPECT_EQ(error.message(), "Failed to construct URLRequest due to missing URL.");
    }
}

// One builder's list edited while a request built from it is edited and read on other threads: the two lists share
// one lock and stay apart.
TEST(HTTPRequestConcurrency, ABuilderAndItsRequestEditedTogether) {
    HTTPRequestBuilder builder;
    builder.withHeader("Authorization", "Signature=s");
    const std::shared_ptr<HTTPRequest> request = builder.build();
    constexpr int kRounds = 2000;
    std::thread builderThread([&] {
        for (int i = 0; i < kRounds; ++i) {
            // withHeader adds a value each round while updateHeader replaces, so X-Builder grows
            // to 2000 values and X-Updated keeps one.
            builder.withHeader("X-Builder", std::to_string(i)).updateHeader("X-Updated", std::to_string(i));
        }
    });
    std::thread requestThread([&] {
        for (int i = 0; i < kRounds; ++i) {
            request->withHeader("X-Request", std::to_string(i));
            request->headers().update("X-Updated", std::to_string(i));
        }
    });
    std::thread reader([&] {
        for (int i = 0; i < kRounds; ++i) {
            // No thread edits Authorization, so the signature must read "s" in every round,
            // however the other headers change.
            EXPECT_EQ(builder.signature(), "s");
            (void)request->headers().value("x-request");
            // A description prints the whole growing list, so it is made in one round out of 50,
            // 40 times in all.
            if (i % 50 == 0) {
                (void)request->description();
            }
        }
    });
    // The threads use these locals by reference, and the final counts hold only once no thread is
    // still editing, so all three are joined first.
    builderThread.join();
    requestThread.join();
    reader.join();
    // An append lost between threads would leave fewer than 2000 values here.
    EXPECT_EQ(builder.headers().values("x-builder")->size(), std::size_t(kRounds));
    EXPECT_EQ(request->headers().values("x-request")->size(), std::size_t(kRounds));
    EXPECT_FALSE(request->headers().exists("X-Builder"));
    // Three entries on each side: Authorization, X-Updated and the side's own header. A fourth
    // would mean that an edit had crossed over or failed to merge.
    EXPECT_EQ(builder.headers().count(), 3u);
    EXPECT_EQ(request->headers().count(), 3u);
}

} // namespace
