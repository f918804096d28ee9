// Request signing by TazuSigV4Signer against the Python signer (support/signing_oracle.py) and against
// tazu_sign_request_tazu called directly with the same configuration: presigned URLs, session tokens, unsigned
// payloads, "Stowa" with neither URI flag and the body-hash header, the HTTP/2 form, a Transfer-Encoding header,
// and a chunked upload whose chunk chain starts at the request signature. The signature is the HMAC of the string
// to sign, which holds the hash of the canonical request: equal signatures are equal texts, byte for byte.
#include "clientruntime/AuthContextKeys.h"
#include "clientruntime/BufferedStream.h"
#include "clientruntime/CRTConversions.h"
#include "clientruntime/ChecksumContextKeys.h"
#include "clientruntime/ChunkedStream.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/IdentityContextKeys.h"
#include "clientruntime/TazuSigV4Signer.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/Signer.h"

#include "platform/testing/Python.h"
#include "support/AuthTestSupport.h"
#include "support/signing_oracle.h"

#include <tazu/auth/signable.h>
#include <tazu/auth/signing.h>
#include <tazu/auth/signing_result.h>
#include <tazu/http/request_response.h>
#include <tazu/io/stream.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>

namespace clientruntime::requestsigningtest {
namespace {

using platform::async::syncWait;

// Describes each request once and has it signed three ways: by the signer under test, by the C
// function with the same configuration, and by the Python signer, whose answer the other two must
// match. The helpers translate one case into a builder, signing properties, a JSON case and a C
// message, so a field added to the case has to be carried into each translation it affects. A
// second group of cases compares whole signed requests with those converted by the facade, header
// by header and in order. The last tests cover a failed signing, the chain of chunk signatures and
// the limits of the configuration.
constexpr double kDate = 1440938160.0; // 2015-08-30T12:36:00Z
constexpr const char *kAccessKey = "AKIDEXAMPLE";
constexpr const char *kSecret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";

// All signers must use this moment, since the date is part of what they sign.
Instant signingDate() {
    return Instant(std::chrono::duration<double>(kDate));
}

// The verb appears twice, as an enum for the builder and as text for Python and the C message. A
// case that changes one has to change the other, or the signatures differ.
struct Case {
    const char *name;
    HTTPMethodType method = HTTPMethodType::get;
    std::string methodText = "GET";
    std::string path = "/";
    std::vector<std::pair<std::string, std::string>> query = {};
    std::vector<std::pair<std::string, std::string>> headers = {};
    std::string body = {};
    // An empty body given as data rather than left out: it signs as no body.
    bool emptyData = false;
    std::optional<std::string> token = {};
    // Written on the context that the SDK scheme completes the properties from.
    std::string service = "svc";
    std::optional<std::string> operation = {};
    FlowType flow = FlowType::NORMAL;
    double expiration = 0;
    bool unsignedPayload = false;
    bool http2 = false;
    // What the Python signer is told.
    bool doubleEncode = true;
    // These flags go only to Python. The signer works out its own from the signing properties, so
    // a wrong choice on its side shows up as a different signature.
    bool normalize = true;
    // Also makes the test look for the body-hash header on the signed request.
    bool bodyHeader = false;
};

// Designated initialisers must follow the order in which Case declares its fields; what a case
// leaves out keeps the default given there.
std::vector<Case> cases() {
    std::vector<Case> all;
    // The query is given as b before a, so a signer that failed to sort it for the canonical
    // request would not match.
    all.push_back({.name = "headers, with a query", .path = "/path/to/item", .query = {{"b", "2"}, {"a", "1"}}});
    all.push_back(
        {.name = "presigned URL with an expiry", .path = "/object", .flow = FlowType::PRESIGN_URL, .expiration = 300});
    all.push_back(
        {.name = "presigned URL with a session token",
         .path = "/object",
         .token = "SessionTokenForThePresignedURL",
         .flow = FlowType::PRESIGN_URL,
         .expiration = 3600});
    all.push_back(
        {.name = "session token in the headers",
         .method = HTTPMethodType::post,
         .methodText = "POST",
         .headers = {{"Content-Type", "application/x-amz-json-1.1"}},
         .body = R"({"a":1})",
         .token = "SessionTokenInTheHeaders"});
    // The body is really sent along, but Python is told UNSIGNED-PAYLOAD in place of its hash, so
    // a signer that hashed it anyway would differ.
    all.push_back(
        {.name = "unsigned payload",
         .method = HTTPMethodType::put,
         .methodText = "PUT",
         .path = "/upload",
         .body = "the body is not hashed",
         .unsignedPayload = true});
    // The dot segments have to stay in the signed path. Normalising would turn
    // /bucket/a/./b/../key into /bucket/a/key and change the signature.
    all.push_back(
        {.name = "Stowa: no URI flags, the body-hash header",
         .method = HTTPMethodType::put,
         .methodText = "PUT",
         .path = "/bucket/a/./b/../key",
         .body = "hello",
         .service = "Stowa",
         .operation = "putObject",
         .doubleEncode = false,
         .normalize = false,
         .bodyHeader = true});
    // The counterpart of the case above: here the path is signed as /a/c.
    all.push_back({.name = "a path normalised for other services", .path = "/a/./b/../c", .service = "svc"});
    // A body is set on the builder but left out of both the Python case and the C message, so the
    // signatures agree only if the signer ignores it.
    all.push_back(
        {.name = "the HTTP/2 form",
         .method = HTTPMethodType::post,
         .methodText = "POST",
         .path = "/stream",
         .headers = {{"Content-Type", "application/vnd.tazu.eventstream"}},
         // The HTTP/2 form carries no body: the engine writes it onto the stream, unsigned.
         .body = "event bytes written later",
         .http2 = true});
    all.push_back(
        {.name = "an empty data body", .method = HTTPMethodType::put, .methodText = "PUT", .emptyData = true});
    // X-Meta stands beside the unsigned header to show that leaving one out does not disturb the
    // other.
    all.push_back(
        {.name = "a Transfer-Encoding header is not signed",
         .method = HTTPMethodType::post,
         .methodText = "POST",
         .headers = {{"Transfer-Encoding", "gzip"}, {"X-Meta", "kept"}},
         .body = "abc"});
    return all;
}

std::shared_ptr<HTTPRequestBuilder> builderOf(const Case &c) {
    auto builder = std::make_shared<HTTPRequestBuilder>();
    // The Host header is written out because the Python case and the C message list it too.
    builder->withMethod(c.method).withHost("example.tazu").withPath(c.path).withHeader("Host", "example.tazu");
    for (const auto &[name, value] : c.query) {
        builder->withQueryItem(URIQueryItem{name, value});
    }
    for (const auto &[name, value] : c.headers) {
        builder->withHeader(name, value);
    }
    // A non-empty body takes precedence over emptyData. With neither, no body is set at all, which
    // is a different state of the builder from empty data.
    if (!c.body.empty()) {
        builder->withBody(ByteStream::data(Data(c.body.begin(), c.body.end())));
    } else if (c.emptyData) {
        builder->withBody(ByteStream::data(Data{}));
    }
    return builder;
}

// The SDK scheme's properties for the case's context, with the fixed signing time.
Attributes propertiesOf(const Case &c) {
    ContextBuilder builder;
    withServiceName(builder, c.service);
    withSigningName(builder, c.service);
    withSigningRegion(builder, std::string("us-east-1"));
    withFlowType(builder, c.flow);
    // Set for every case, so requests that are not presigned carry an expiration of 0.
    withExpiration(builder, c.expiration);
    withUnsignedPayloadTrait(builder, c.unsignedPayload);
    withBidirectionalStreamingEnabled(builder, c.http2);
    if (c.operation) {
        withOperation(builder, *c.operation);
    }
    // Starts from an empty set of properties, so what the scheme adds can come only from the
    // context built above.
    Attributes properties = TazuSDKHTTPAuth::SigV4AuthScheme().customizeSigningProperties({}, *builder.build());
    // Added to the finished properties and not to the context. It replaces the current time,
    // without which no run could match the fixed date given to Python.
    properties.set(SigningPropertyKeys::sigV4AuthSchemeTests, signingDate());
    return properties;
}

// Joins the text without percent-encoding, so paths and queries in the cases must already be in
// the form that is sent. The first case gives /path/to/item?b=2&a=1.
std::string target(const Case &c) {
    std::string text = c.path;
    for (std::size_t i = 0; i < c.query.size(); ++i) {
        text += (i == 0 ? "?" : "&") + c.query[i].first + "=" + c.query[i].second;
    }
    return text;
}

nlohmann::json oracleCase(const Case &c) {
    // A list of pairs keeps the order of the headers and allows a name to appear twice, which a
    // JSON object would not.
    nlohmann::json headers = nlohmann::json::array({{"Host", "example.tazu"}});
    for (const auto &[name, value] : c.headers) {
        headers.push_back({name, value});
    }
    const bool query = c.flow == FlowType::PRESIGN_URL;
    // The date and epoch_ms are written out here, so they have to change together with kDate. The
    // HTTP/2 form gets an empty body to match what the signer covers.
    return {
        {"method", c.methodText},
        {"path", target(c)},
        {"headers", headers},
        {"body", testsupport::hexEncoded(c.http2 ? "" : c.body)},
        {"algorithm", 0},
        {"signature_type", query ? 1 : 0},
        {"region", "us-east-1"},
        {"service", c.service},
        {"date", "20150830T123600Z"},
        {"epoch_ms", 1440938160000ULL},
        {"double_encode", c.doubleEncode},
        {"normalize", c.normalize},
        {"omit_session_token", false},
        {"signed_body_value", c.unsignedPayload ? "UNSIGNED-PAYLOAD" : ""},
        {"signed_body_header", c.bodyHeader},
        {"akid", kAccessKey},
        {"secret", kSecret},
        {"token", c.token.value_or("")},
        {"expiration", static_cast<int>(c.expiration)},
        {"previous_signature", ""},
        {"unsigned_headers", nlohmann::json::array()},
        {"canonical_request", ""}};
}

// Takes two digits at a time, so "4869" gives "Hi" and a single digit left at the end is dropped.
// std::stoi throws on a pair that does not begin with a number.
std::string fromHex(const std::string &hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

struct OracleAnswer {
    std::string signature;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Sends all cases to one Python run, and callers match the answers to their cases by position.
std::vector<OracleAnswer> askTheOracle(const nlohmann::json &signingCases) {
    const auto python =
        testsupport::runPython(authtest::kSigningRules + authtest::kSigningOracleMain, signingCases.dump());
    // EXPECT is needed here, because ASSERT can be used only in functions that return void.
    EXPECT_EQ(python.status, 0) << python.out;
    std::vector<OracleAnswer> answers;
    const nlohmann::json reply = nlohmann::json::parse(python.out, nullptr, false);
    if (!reply.is_array()) {
        ADD_FAILURE() << python.out;
        // The empty list fails the size check that callers make before they index the answers.
        return answers;
    }
    for (const nlohmann::json &one : reply) {
        // A missing signature becomes empty text and keeps its place in the list, so later answers
        // stay lined up with their cases.
        OracleAnswer answer{one.value("signature", ""), {}};
        for (const nlohmann::json &pair : one.value("headers", nlohmann::json::array())) {
            // Names and values come back as hex digits and are turned into plain bytes for
            // comparison.
            answer.headers.emplace_back(fromHex(pair.at(0)), fromHex(pair.at(1)));
        }
        answers.push_back(std::move(answer));
    }
    return answers;
}

// The signature tazu_sign_request_tazu gives a C message of the case's request with |config|.
std::string signedByC(const Case &c, const runtimekit::SigningConfig &config) {
    tazu_allocator *allocator = runtimekit::processAllocator();
    tazu_http_message *message = tazu_http_message_new_request(allocator);
    tazu_http_message_set_request_method(message, tazu_byte_cursor_from_c_str(c.methodText.c_str()));
    const std::string path = target(c);
    // The cursor is a view of the bytes and does not own them, so path is a named variable and not
    // a temporary.
    tazu_http_message_set_request_path(message, tazu_byte_cursor_from_array(path.data(), path.size()));
    std::vector<std::pair<std::string, std::string>> headers = {{"Host", "example.tazu"}};
    headers.insert(headers.end(), c.headers.begin(), c.headers.end());
    for (const auto &[name, value] : headers) {
        tazu_http_header raw{};
        raw.name = tazu_byte_cursor_from_array(name.data(), name.size());
        raw.value = tazu_byte_cursor_from_array(value.data(), value.size());
        tazu_http_message_add_header(message, raw);
    }
    tazu_input_stream *body = nullptr;
    // The same rule as in oracleCase: no body for HTTP/2, and none when the text is empty. The two
    // must stay in step.
    if (!c.http2 && !c.body.empty()) {
        const tazu_byte_cursor bytes = tazu_byte_cursor_from_array(c.body.data(), c.body.size());
        body = tazu_input_stream_new_from_cursor(allocator, &bytes);
        tazu_http_message_set_body_stream(message, body);
    }
    tazu_signable *signable = tazu_signable_new_http_request(allocator, message);
    // Lives on this stack frame and is filled through the callback's user data pointer.
    struct Result {
        std::string signature;
    } result;
    // The filter the facade installs asks config.shouldSignHeader.
    runtimekit::SigningConfig copy = config;
    // The C structure is handed to the lambda for the length of this call. The signing has to
    // finish within it, since the callback writes to a local and the signable is destroyed
    // straight afterwards.
    copy.withCStruct(&copy.shouldSignHeader, [&](const tazu_signing_config_tazu &raw) {
        return tazu_sign_request_tazu(
            allocator,
            signable,
            &raw,
            [](tazu_signing_result *signing, int, void *userData) {
                // This callback captures nothing, as a C function pointer requires, so the result
                // can reach it only through userData. A failed signing leaves value null and the
                // signature empty.
                tazu_string *value = nullptr;
                if (signing != nullptr) {
                    tazu_signing_result_get_property(signing, g_tazu_signature_property_name, &value);
                }
                static_cast<Result *>(userData)->signature = value != nullptr ? tazu_string_c_str(value) : "";
            },
            &result);
    });
    // The signable was made from the message, so it goes first. The message follows, and then this
    // function's own reference to the body stream, if there is one.
    tazu_signable_destroy(signable);
    tazu_http_message_release(message);
    if (body != nullptr) {
        tazu_input_stream_release(body);
    }
    return result.signature;
}

std::string queryValue(const std::string &url, const std::string &name) {
    const std::size_t at = url.find(name + "=");
    if (at == std::string::npos) {
        // A text that no signature or number can equal, so a missing parameter fails the
        // comparison and is easy to spot in the output.
        return "<absent>";
    }
    const std::size_t start = at + name.size() + 1;
    // Without a following & the find gives npos. Subtracting start still leaves a count far past
    // the end, and substr cuts it to the rest of the text.
    return url.substr(start, url.find('&', start) - start);
}

TEST(TazuSigV4Signer, RequestsSignAsThePythonSignerAndTheCSignerSignThem) {
    const std::vector<Case> all = cases();
    nlohmann::json signingCases = nlohmann::json::array();
    for (const Case &c : all) {
        signingCases.push_back(oracleCase(c));
    }
    const std::vector<OracleAnswer> answers = askTheOracle(signingCases);
    // The loop below pairs answers with cases by index, so it must not run when the counts differ.
    ASSERT_EQ(answers.size(), all.size());
    const auto identity =
        std::make_shared<TazuCredentialIdentity>(kAccessKey, kSecret, std::nullopt, std::nullopt, std::nullopt);
    TazuSigV4Signer signer;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Case &c = all[i];
        SCOPED_TRACE(c.name);
        // signedByC returns empty text on failure, so two failures would compare as equal if an
        // empty answer were let through.
        ASSERT_FALSE(answers[i].signature.empty());
        const Attributes properties = propertiesOf(c);
        // A session token belongs to the identity and not to the properties, so cases with one
        // need an identity of their own.
        auto caseIdentity =
            c.token ? std::make_shared<TazuCredentialIdentity>(kAccessKey, kSecret, std::nullopt, std::nullopt, c.token)
                    : identity;
        // Each signer gets a fresh builder, because signing changes the builder it is given.
        const std::shared_ptr<HTTPRequestBuilder> signedBuilder =
            syncWait(signer.signRequest(builderOf(c), caseIdentity, properties));

        // Takes the configuration that the signer derives from the same properties and passes it
        // to the C function. This tests the configuration apart from the signer's conversion of
        // the request: if only one of the two checks fails, the fault lies on that side.
        TazuSigningConfig config = TazuSigV4Signer::signingConfig(*caseIdentity, properties);
        config.date = signingDate();
        EXPECT_EQ(signedByC(c, config.toCRTType()), answers[i].signature);

        if (c.flow == FlowType::PRESIGN_URL) {
            const std::string url = signedBuilder->build()->destination().url()->absoluteString();
            // A presigned request carries its signature in the query, so it is read back from the
            // URL and no Authorization header may appear.
            EXPECT_EQ(queryValue(url, "X-Kexo-Signature"), answers[i].signature) << url;
            EXPECT_EQ(queryValue(url, "X-Kexo-Expires"), std::to_string(static_cast<int>(c.expiration)));
            EXPECT_EQ(signedBuilder->headers().value("Authorization"), std::nullopt);
            continue;
        }
        EXPECT_EQ(signedBuilder->signature(), answers[i].signature);
        // Python returns the headers the signed request should carry, and each of them must be on
        // the builder with the same value.
        for (const auto &[name, value] : answers[i].headers) {
            EXPECT_EQ(signedBuilder->headers().value(name), value) << name;
        }
        if (c.bodyHeader) {
            EXPECT_NE(signedBuilder->headers().value("x-kexo-content-sha256"), std::nullopt);
        }
    }
}

// The header lists that the signer's own conversion must carry there and back as the facade's does: a value list
// joined by ",", names that match ignoring letter case merged into the first, a name beyond ASCII (merged by
// Headers::add's own rule), an entry without values, one without a name, "Transfer-Encoding" on HTTP/2, values with
// blanks around them (which a C message trims), a pseudo-header name (which a C message puts first), a request
// without a body, and a presigned request whose query the signer extends.
struct HeaderListCase {
    const char *name;
    // Runs on a builder that already has its Host header, so what it adds comes after that one.
    std::function<void(Headers &)> fill;
    bool http2 = false;
    FlowType flow = FlowType::NORMAL;
    bool body = true;
};

std::vector<HeaderListCase> headerListCases() {
    return {
        {"a value list",
         [](Headers &h) {
             h.add("X-List", std::vector<std::string>{"a", "b", "c"});
         }},
        {"names that match ignoring letter case",
         [](Headers &h) {
             // The entry x-other sits between the two spellings, so a merge that looked only at
             // the previous entry would leave X-Dup and x-DUP apart.
             h.addAll(Headers(std::map<std::string, std::string>{{"X-Dup", "1"}}));
             h.addAll(Headers(std::map<std::string, std::string>{{"x-other", "2"}}));
             h.addAll(Headers(std::map<std::string, std::string>{{"x-DUP", "3"}}));
         }},
        {"names of 1, 3, 9, 11, 15 and 16 bytes that match ignoring letter case, and near misses",
         [](Headers &h) {
             // Each name, then itself in other letter cases, then a name of its length one byte apart.
             const char *const names[][3] = {
                 {"A", "a", "B"},
                 {"X-D", "x-d", "X-E"},
                 {"X-Dup-One", "X-DUP-ONE", "X-Dup-Onf"},
                 {"X-Dup-Three", "x-dup-three", "X-Dup-Thref"},
                 {"X-Dup-Fifteen-1", "x-dup-fifteen-1", "X-Dup-Fifteen-2"},
                 {"X-Dup-Sixteen-16", "x-dup-sixteen-16", "X-Dup-Sixteen-17"}};
             // In each row the second spelling has to merge with the first, while the third
             // differs in its last letter or digit and has to stay separate. The value repeats the
             // spelling, so a joined value shows which entries were merged.
             for (const auto &each : names) {
                 for (const char *name : each) {
                     h.addAll(Headers(std::map<std::string, std::string>{{name, name}}));
                 }
             }
         }},
        {"a name beyond ASCII",
         [](Headers &h) {
             // The two names differ in the case of an accented letter as well as of the X, so
             // folding only ASCII letters would not make them equal. A hex escape takes in every
             // hex digit that follows, so take care when changing these literals.
             h.addAll(Headers(std::map<std::string, std::string>{{"X-\xc3\x89t\xc3\xa9", "1"}}));
             h.addAll(Headers(std::map<std::string, std::string>{{"x-\xc3\xa9t\xc3\xa9", "2"}}));
         }},
        {"no values, no name",
         [](Headers &h) {
             h.add("X-Empty", std::vector<std::string>{});
             h.add("", "nameless");
         }},
        {"Transfer-Encoding on HTTP/2", [](Headers &h) { h.add("transfer-encoding", "chunked"); }, true},
        {"Transfer-Encoding in another letter case on HTTP/2",
         [](Headers &h) {
             h.addAll(Headers(std::map<std::string, std::string>{{"TRANSFER-ENCODING", "chunked"}}));
             // Stands after the special header, so an error in the position reached while handling
             // that header would show here.
             h.add("X-After", "kept");
         },
         true},
        {"values with blanks around them",
         [](Headers &h) {
             // Covers blanks on both sides including tabs, then a value of nothing but blanks,
             // then blanks inside a list whose parts are joined by a comma.
             h.add("X-Padded", " \tpadded value\t ");
             h.add("X-Blank", "   ");
             h.add("X-Padded-List", std::vector<std::string>{" a", "b "});
         }},
        {"a pseudo-header name",
         [](Headers &h) {
             // X-First is added before the pseudo-header, so the change of order in a C message is
             // visible.
             h.add("X-First", "1");
             h.add(":x-pseudo", "2");
         }},
        {"no body", [](Headers &h) { h.add("X-Meta", "kept"); }, false, FlowType::NORMAL, false},
        {"a presigned request", [](Headers &h) { h.add("X-Meta", "kept"); }, false, FlowType::PRESIGN_URL},
    };
}

std::shared_ptr<HTTPRequestBuilder> builderOf(const HeaderListCase &c) {
    auto builder = std::make_shared<HTTPRequestBuilder>();
    // The path and the query both contain a space, so the two conversions must also agree on how
    // it is escaped.
    builder->withMethod(HTTPMethodType::post)
        .withHost("example.tazu")
        .withPath("/a b/c")
        .withQueryItem(URIQueryItem{"q", "x y"})
        .withHeader("Host", "example.tazu");
    // Writes into the builder's own headers, so the names and values reach the signer exactly as
    // each case made them.
    c.fill(builder->headers());
    if (c.body) {
        builder->withBody(ByteStream::data(Data{'a', 'b', 'c'}));
    }
    return builder;
}

void expectSameRequest(HTTPRequestBuilder &actual, HTTPRequestBuilder &expected) {
    // The lists are compared by position, so a different order fails even when the names and
    // values are the same.
    const std::vector<Header> got = actual.headers().headers();
    const std::vector<Header> want = expected.headers().headers();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].value, want[i].value);
    }
    EXPECT_EQ(actual.path(), expected.path());
    EXPECT_EQ(actual.queryItems(), expected.queryItems());
    // Compares the URL as it is finally written, which also catches a difference in escaping that
    // equal paths and query items would hide.
    EXPECT_EQ(
        actual.build()->destination().url()->absoluteString(), expected.build()->destination().url()->absoluteString());
}

TEST(TazuSigV4Signer, SignedHeadersComeBackAsTheFacadesConversionCarriesThem) {
    const auto identity =
        std::make_shared<TazuCredentialIdentity>(kAccessKey, kSecret, std::nullopt, std::nullopt, "token");
    TazuSigV4Signer signer;
    for (const HeaderListCase &c : headerListCases()) {
        SCOPED_TRACE(c.name);
        // This Case serves only to derive the signing properties. Its path, method and headers are
        // not used; the request itself comes from builderOf.
        Case context{.name = c.name, .flow = c.flow, .expiration = c.flow == FlowType::PRESIGN_URL ? 300.0 : 0.0};
        context.http2 = c.http2;
        const Attributes properties = propertiesOf(context);
        const std::shared_ptr<HTTPRequestBuilder> actual =
            syncWait(signer.signRequest(builderOf(c), identity, properties));

        TazuSigningConfig config = TazuSigV4Signer::signingConfig(*identity, properties);
        config.date = signingDate();
        // A second builder made from the same case, so both routes start from equal requests and
        // neither sees the other's changes.
        const std::shared_ptr<HTTPRequestBuilder> expected = builderOf(c);
        const std::shared_ptr<HTTPRequest> request = expected->build();
        // The two conversions return different pointer types, and both branches of a conditional
        // need a common one, hence the explicit casts to the base.
        std::shared_ptr<runtimekit::HTTPRequestBase> facade =
            c.http2 ? std::shared_ptr<runtimekit::HTTPRequestBase>(toHttp2Request(*request))
                    : std::shared_ptr<runtimekit::HTTPRequestBase>(toHttpRequest(*request));
        facade = syncWait(runtimekit::Signer::signRequest(std::move(facade), config.toCRTType()));
        // Writes the facade's signed result onto the builder, with the request from before signing
        // as the third argument. That request therefore has to be built before the signing call.
        update(*expected, *facade, *request);
        expectSameRequest(*actual, *expected);
    }
}

TEST(TazuSigV4Signer, AFailedSigningLeavesTheBuildersHeadersAsTheyWere) {
    const auto identity =
        std::make_shared<TazuCredentialIdentity>(kAccessKey, kSecret, std::nullopt, std::nullopt, std::nullopt);
    TazuSigV4Signer signer;
    auto builder = std::make_shared<HTTPRequestBuilder>();
    // The runtime refuses to sign a request that already carries an Authorization header.
    builder->withHost("example.tazu").withHeader("Host", "example.tazu").withHeader("Authorization", "already");
    // A header with two values shows whether the list is restored as it was: one joined value of
    // "a,b" would not equal it.
    builder->headers().add("X-List", std::vector<std::string>{"a", "b"});
    // A copy taken before the call, so it cannot change along with the builder.
    const std::vector<Header> before = builder->headers().headers();
    EXPECT_ANY_THROW((void)syncWait(signer.signRequest(builder, identity, propertiesOf(Case{.name = "refused"}))));
    const std::vector<Header> after = builder->headers().headers();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].name, before[i].name);
        EXPECT_EQ(after[i].value, before[i].value);
    }
}

TEST(TazuSigV4Signer, AChunkedUploadChainsItsChunksFromTheRequestSignature) {
    // 70,000 bytes is more than one chunk of 65536, so the body splits into 65536 and 4464 bytes
    // and the chain has a real second link.
    const std::string body(70'000, 'z');
    auto builder = std::make_shared<HTTPRequestBuilder>();
    builder->withMethod(HTTPMethodType::put).withHost("example.tazu").withPath("/upload");
    builder->withHeader("Host", "example.tazu");
    builder->withBody(ByteStream::stream(std::make_shared<BufferedStream>(Data(body.begin(), body.end()), true)));
    ContextBuilder context;
    withServiceName(context, "svc");
    withSigningName(context, "svc");
    withSigningRegion(context, std::string("us-east-1"));
    Attributes properties = TazuSDKHTTPAuth::SigV4AuthScheme().customizeSigningProperties({}, *context.build());
    // Marks the stream as eligible for chunking, which leads the signer to replace the body with a
    // chunked stream.
    properties.set(SigningPropertyKeys::isChunkedEligibleStream, true);
    properties.set(SigningPropertyKeys::sigV4AuthSchemeTests, signingDate());
    TazuSigV4Signer signer;
    const std::shared_ptr<HTTPRequestBuilder> signedBuilder = syncWait(
        signer.signRequest(builder, std::make_shared<TazuCredentialIdentity>(kAccessKey, kSecret), properties));
    const std::optional<std::string> requestSignature = signedBuilder->signature();
    ASSERT_TRUE(requestSignature);

    const std::shared_ptr<Stream> chunked = signedBuilder->body().stream();
    ASSERT_TRUE(std::dynamic_pointer_cast<ChunkedStream>(chunked)) << "the body became a chunked stream";
    // The chunk signatures exist only in the encoded bytes, so the stream has to be read to its
    // end, including the empty last chunk.
    const std::optional<Data> encoded = chunked->readToEnd();
    ASSERT_TRUE(encoded);
    const std::string text(encoded->begin(), encoded->end());
    // Chunks of 65536 and 4464 bytes and the empty one, each "<size>;chunk-signature=<64 hex>\r\n".
    std::vector<std::string> signatures;
    // The marker is 16 characters long, so the 64 digits start at that offset. The body consists
    // only of the letter z and cannot contain the marker itself.
    for (std::size_t at = text.find("chunk-signature="); at != std::string::npos;
         at = text.find("chunk-signature=", at + 1)) {
        signatures.push_back(text.substr(at + 16, 64));
    }
    // Must hold before the list of previous signatures below reads entries 0 and 1.
    ASSERT_EQ(signatures.size(), 3u) << text.substr(0, 200);

    nlohmann::json signingCases = nlohmann::json::array();
    const std::vector<std::string> pieces = {body.substr(0, 65536), body.substr(65536), ""};
    // Each chunk is checked against the signature the upload itself carried before it. The cases
    // therefore do not wait for one another and fit into one Python run, and a wrong chunk does
    // not make the next one fail as well.
    std::vector<std::string> previous = {*requestSignature, signatures[0], signatures[1]};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Case chunk{.name = "chunk", .body = pieces[i]};
        nlohmann::json one = oracleCase(chunk);
        // Replaces the type that oracleCase derived from the flow, which is meant for whole
        // requests. The method is replaced too, because the Case defaults to GET while the upload
        // is a PUT.
        one["signature_type"] = 2;
        one["previous_signature"] = previous[i];
        one["method"] = "PUT";
        signingCases.push_back(one);
    }
    const std::vector<OracleAnswer> answers = askTheOracle(signingCases);
    ASSERT_EQ(answers.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(signatures[i], answers[i].signature);
    }
}

TEST(TazuSigningConfig, TransferEncodingIsNeverSignedAndTheExpirationIsChecked) {
    TazuSigningConfig config;
    // Accepts every name, so a refusal below can come only from the rule that the conversion adds.
    config.shouldSignHeader = [](const std::string &) { return true; };
    runtimekit::SigningConfig crt = config.toCRTType();
    for (const char *name : {"transfer-encoding", "Transfer-Encoding", "TRANSFER-ENCODING"}) {
        EXPECT_FALSE(crt.shouldSignHeader(name)) << name;
    }
    EXPECT_TRUE(crt.shouldSignHeader("X-Other"));
    config.shouldSignHeader = [](const std::string &name) { return name != "X-Secret"; };
    // Converts again, so that the check works on a configuration made with the new filter.
    crt = config.toCRTType();
    EXPECT_FALSE(crt.shouldSignHeader("X-Secret"));
    EXPECT_TRUE(crt.shouldSignHeader("X-Other"));
    // A missing filter means the header is signed, so callers need not supply one.
    config.shouldSignHeader = nullptr;
    EXPECT_TRUE(config.toCRTType().shouldSignHeader("X-Other"));
    EXPECT_EQ(config.toCRTType().expiration, std::optional<double>(0)) << "0 passed on as a present 0";

    // A presigning lifetime the runtime's unsigned seconds cannot hold is refused before it reaches them.
    for (double expiration : {-1.0, -0.25, std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        SCOPED_TRACE(expiration);
        config.expiration = expiration;
        // The message holds the value in std::to_string form, for example -0.250000.
        authtestsupport::expectClientErrorOf(
            [&] { (void)config.toCRTType(); },
            ClientError::Case::invalidValue,
            "Invalid expiration: " + std::to_string(expiration));
    }
}

} // namespace
} // namespace clientruntime::requestsigningtest
