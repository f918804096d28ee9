// The signer against the Python signer of the C auth tests: requests (headers and query), chunks, events and
// trailers, with credentials and through providers, and a signed request sent over HTTP/1.1 whose echo the Python
// signer checks; the configuration's C form and the signer's refusals.
#include "support/CredentialsTestSupport.h"
#include "support/SigningOracle.h"

#include "runtimekit/ByteBuffer.h"
#include "runtimekit/Checksums.h"
#include "runtimekit/Signer.h"

#include <tazu/auth/auth.h>
#include <tazu/auth/signing_config.h>

#include <cmath>
#include <cstring>
#include <sstream>

namespace runtimekit::signertest {
namespace {

using testsupport::await;
using testsupport::errorCodeOf;
using testsupport::SigningOracle;

// Signs a table of cases twice, once with the facade's Signer and once with the Python oracle, and
// compares the results. Each SigningCase is turned into a SigningConfig by configFor and into the
// oracle's JSON by oracleCase; the two must describe the same signing, so a new setting has to go
// into both. signWithFacade reduces whatever kind was signed to the oracle's form of answer for
// expectSameAnswer. The tests that need no oracle look at the C struct the configuration fills and
// at what the signer refuses.
constexpr const char *kAkid = "AKIDEXAMPLE";
constexpr const char *kSecret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
// oracleCase writes this instant out twice more, as date and as epoch_ms in milliseconds, so the
// three have to change together.
constexpr double kDate = 1440938160.0; // 2015-08-30T12:36:00Z

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return testsupport::textBytes(text);
}

// The defaults make a plain GET, so a case names only what differs from it. Designated
// initialisers must follow the order of declaration, so moving a field can break the cases below.
struct SigningCase {
    const char *name = "";
    SignatureType type = SignatureType::requestHeaders;
    std::string method = "GET";
    std::string path = "/";
    std::vector<HTTPHeader> headers = {{"Host", "example.tazu"}};
    std::string body = {};
    std::string token = {};
    std::string previousSignature = {};
    bool doubleEncode = false;
    bool normalize = false;
    bool omitSessionToken = false;
    bool contentHeader = false;
    std::string signedBodyValue = {};
    std::optional<double> expiration = {};
    std::vector<std::string> unsignedHeaders = {};
};

// The oracle takes the C enum's numbers, which rawValue gives; the kTypes table further down pins
// them.
int oracleKind(SignatureType type) {
    return static_cast<int>(rawValue(type));
}

nlohmann::json oracleCase(const SigningCase &c) {
    nlohmann::json headers = nlohmann::json::array();
    for (const HTTPHeader &header : c.headers) {
        // Each header becomes a two-element array, which keeps both the order and repeated names
        // such as X-Repeated and x-repeated.
        headers.push_back({header.name, header.value});
    }
    // The oracle gets lower-case names, while the facade's filter in configFor compares without
    // regard to case, so both leave out the same headers.
    std::vector<std::string> unsignedHeaders;
    for (const std::string &name : c.unsignedHeaders) {
        std::string lower;
        for (char ch : name) {
            // std::tolower is undefined for negative values other than EOF, and a plain char can
            // be negative.
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        unsignedHeaders.push_back(lower);
    }
    // The body goes as hex because the event case holds NUL and other bytes that JSON text cannot
    // carry as they are. The expiration is cut to whole seconds, so 900.9 is sent as 900, and an
    // absent one as 0.
    return {
        {"method", c.method},
        {"path", c.path},
        {"headers", headers},
        {"body", encodeToHexString(bytesOf(c.body))},
        {"algorithm", 0},
        {"signature_type", oracleKind(c.type)},
        {"region", "us-east-1"},
        {"service", "svc"},
        {"date", "20150830T123600Z"},
        {"epoch_ms", 1440938160000ULL},
        {"double_encode", c.doubleEncode},
        {"normalize", c.normalize},
        {"omit_session_token", c.omitSessionToken},
        {"signed_body_value", c.signedBodyValue},
        {"signed_body_header", c.contentHeader},
        {"akid", kAkid},
        {"secret", kSecret},
        {"token", c.token},
        {"expiration", c.expiration ? static_cast<std::uint64_t>(*c.expiration) : 0},
        {"previous_signature", c.previousSignature},
        {"unsigned_headers", unsignedHeaders},
        {"canonical_request", ""}};
}

// Leaves credentials and provider unset; each test adds the one it is about.
SigningConfig configFor(const SigningCase &c) {
    SigningConfig config;
    config.algorithm = SigningAlgorithmType::signingV4;
    config.signatureType = c.type;
    config.service = "svc";
    config.region = "us-east-1";
    config.date = instantAt(kDate);
    // Passed with its fraction: cutting 900.9 down to 900 is left to the facade, and must agree
    // with the cast in oracleCase.
    config.expiration = c.expiration;
    config.signedBodyHeader = c.contentHeader ? SignedBodyHeaderType::contentSha256 : SignedBodyHeaderType::none;
    // precomputedSha256 takes any text, not just a digest, so the same call serves for
    // UNSIGNED-PAYLOAD.
    config.signedBodyValue = SignedBodyValue::precomputedSha256(c.signedBodyValue);
    // Without names no filter is set at all, so the other cases run with no callback in the C
    // struct.
    if (!c.unsignedHeaders.empty()) {
        // The names are copied into the closure, since the configuration may outlive the case.
        config.shouldSignHeader = [refused = c.unsignedHeaders](const std::string &name) {
            for (const std::string &header : refused) {
                if (::strcasecmp(header.c_str(), name.c_str()) == 0) {
                    return false;
                }
            }
            return true;
        };
    }
    config.useDoubleURIEncode = c.doubleEncode;
    config.shouldNormalizeURIPath = c.normalize;
    config.omitSessionToken = c.omitSessionToken;
    return config;
}

std::shared_ptr<Credentials> caseCredentials(const SigningCase &c) {
    return std::make_shared<Credentials>(kAkid, kSecret, c.token);
}

// What the facade's signer made of the case: the signature, or the headers and query parameters it added.
SigningOracle::Answer signWithFacade(const SigningCase &c, SigningConfig config) {
    SigningOracle::Answer answer;
    switch (c.type) {
        case SignatureType::requestHeaders:
        case SignatureType::requestQueryParams: {
            auto request = std::make_shared<HTTPRequest>(
                c.method, c.path, c.headers, c.body.empty() ? nullptr : std::make_shared<ByteBuffer>(bytesOf(c.body)));
            // A copy, because signing adds its headers to this same request.
            std::vector<HTTPHeader> before = request->getHeaders();
            std::shared_ptr<HTTPRequestBase> signedRequest = await(Signer::signRequest(request, std::move(config)));
            EXPECT_EQ(signedRequest, request) << "the same request comes back";
            // Whatever was not there before, by name and value together, counts as added; the
            // order of the request is kept.
            for (const HTTPHeader &header : request->getHeaders()) {
                if (std::find(before.begin(), before.end(), header) == before.end()) {
                    answer.headers.emplace_back(header.name, header.value);
                }
            }
            // The parameters signing appended to the query.
            std::string added = request->path().substr(c.path.size());
            // The first character is the separator, a question mark after /presigned or an
            // ampersand after /presigned?x=1, and is dropped. The check is needed because
            // substr(1) throws on an empty string, which is what remains when signing left the
            // path alone.
            std::istringstream pieces(added.empty() ? added : added.substr(1));
            for (std::string piece; std::getline(pieces, piece, '&');) {
                answer.params.emplace_back(piece.substr(0, piece.find('=')), piece.substr(piece.find('=') + 1));
            }
            break;
        }
        // Chunks, events and trailers are chained: each signature builds on the previous one, so
        // that is passed along, and the answer is a bare signature.
        case SignatureType::requestChunk:
            answer.signature = await(Signer::signChunk(bytesOf(c.body), c.previousSignature, std::move(config)));
            break;
        case SignatureType::requestEvent:
            answer.signature = await(Signer::signEvent(bytesOf(c.body), c.previousSignature, std::move(config)));
            break;
        case SignatureType::requestTrailingHeaders:
            answer.signature = await(Signer::signTrailerHeaders(c.headers, c.previousSignature, std::move(config)));
            break;
    }
    return answer;
}

// Other tests pick cases by position: kCases[0] is the plain GET and kCases[10] the event, so new
// cases belong at the end. The event's body is built with an explicit length of 16 because it
// starts with a NUL, where a plain C string would end.
const SigningCase kCases[] = {
    {.name = "GET with its headers"},
    {.name = "POST with a body, a session token and the body-hash header",
     .method = "POST",
     .path = "/upload",
     .headers =
         {{"Host", "example.tazu"}, {"Content-Type", "text/plain"}, {"X-Repeated", "b"}, {"x-repeated", " a  b "}},
     .body = "the body of the request",
     .token = "session-token/with+odd=chars",
     .contentHeader = true},
    {.name = "query, double-encoded and normalised path",
     .path = "/a/./b/../c%20d/?z=1&a=two%20words&empty=",
     .doubleEncode = true,
     .normalize = true},
    {.name = "one header the filter refuses",
     .headers = {{"Host", "example.tazu"}, {"X-Unsigned", "anything"}, {"X-Signed", "kept"}},
     .unsignedHeaders = {"x-unsigned"}},
    {.name = "an omitted session token", .token = "session-token", .omitSessionToken = true},
    {.name = "an unsigned payload", .method = "PUT", .body = "ignored", .signedBodyValue = "UNSIGNED-PAYLOAD"},
    {.name = "query signature expiring in 900 s",
     .type = SignatureType::requestQueryParams,
     .path = "/presigned?x=1",
     .token = "query-token",
     .expiration = 900.9},
    {.name = "query signature that never expires", .type = SignatureType::requestQueryParams, .path = "/presigned"},
    {.name = "a chunk",
     .type = SignatureType::requestChunk,
     .body = std::string(1024, 'a'),
     .previousSignature = "4f232c4386841ef735655705268965c44a0e4690baa4adea153f7db9fa80a0a9"},
    {.name = "the final, empty chunk",
     .type = SignatureType::requestChunk,
     .previousSignature = "ad80c730a21e5b8d04586a2213dd63b9a0e99e0e2307b0ade35a65485a288648"},
    {.name = "an event",
     .type = SignatureType::requestEvent,
     .body = std::string("\x00\x00\x00\x10\x00\x00\x00\x00\x05\xc2\x48\xeb\x7d\x98\xc8\xff", 16),
     .previousSignature = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     .signedBodyValue = ""},
    {.name = "trailing headers",
     .type = SignatureType::requestTrailingHeaders,
     .headers = {{"x-checksum-crc32", "sOO8/Q=="}, {"X-Other", "  two  spaces "}},
     .previousSignature = "106e2a8a18243abcf37539882f36619c00e2dfc72633413f02d3b74544bfeb8e"},
};

// An error from the oracle itself is ruled out first. A failing ASSERT_EQ returns from the
// function, which is why this one has to return void.
void expectSameAnswer(const SigningOracle::Answer &ours, const SigningOracle::Answer &oracle) {
    ASSERT_EQ(oracle.error, "");
    // Only chunks, events and trailers are compared by signature. For a request the signature is
    // inside the added headers or parameters, which are compared below, order included.
    if (!oracle.signature.empty() && oracle.headers.empty() && oracle.params.empty()) {
        EXPECT_EQ(ours.signature, oracle.signature);
        return;
    }
    EXPECT_EQ(ours.headers, oracle.headers);
    EXPECT_EQ(ours.params, oracle.params);
}

class SignerTest : public testsupport::Network {};

TEST_F(SignerTest, SignsAsThePythonSignerDoesWithCredentials) {
    for (const SigningCase &c : kCases) {
        SCOPED_TRACE(c.name);
        SigningConfig config = configFor(c);
        config.credentials = caseCredentials(c);
        expectSameAnswer(signWithFacade(c, config), SigningOracle::shared().sign(oracleCase(c)));
    }
}

TEST_F(SignerTest, SignsAsThePythonSignerDoesThroughProviders) {
    for (const SigningCase &c : kCases) {
        SCOPED_TRACE(c.name);
        // Asked once per case, since both providers must lead to the same answer.
        SigningOracle::Answer oracle = SigningOracle::shared().sign(oracleCase(c));
        // A C provider answering at once, and a native one answering later from the thread pool.
        auto native = std::make_shared<testsupport::ScriptedProvider>([&] { return caseCredentials(c); });
        const std::pair<const char *, std::shared_ptr<CredentialsProvider>> kProviders[] = {
            {"static", CredentialsProvider::make(CredentialsProvider::Source::staticSource(kAkid, kSecret, c.token))},
            {"native", CredentialsProvider::make(native)}};
        for (const auto &[kind, provider] : kProviders) {
            SCOPED_TRACE(kind);
            SigningConfig config = configFor(c);
            // The credentials field stays unset, so the keys can only come from the provider.
            config.credentialsProvider = provider;
            expectSameAnswer(signWithFacade(c, config), oracle);
        }
    }
}

TEST_F(SignerTest, AFailingProviderFailsTheSigningWithNoCredentials) {
    SigningConfig config = configFor(kCases[0]);
    config.credentialsProvider = CredentialsProvider::make(std::make_shared<testsupport::ScriptedProvider>(
        []() -> std::shared_ptr<Credentials> { throw std::runtime_error("no credentials here"); }));
    // The closure's exception does not come through: the signer reports its own code for missing
    // credentials.
    EXPECT_EQ(
        errorCodeOf(Signer::signRequest(std::make_shared<HTTPRequest>(), config)), TAZU_AUTH_SIGNING_NO_CREDENTIALS);
    SigningConfig none = configFor(kCases[0]);
    EXPECT_NE(errorCodeOf(Signer::signChunk({}, "", none)), 0) << "neither credentials nor a provider";
}

TEST_F(SignerTest, ASignedRequestSentOverHttp1IsAcceptedByThePythonSigner) {
    std::unique_ptr<httptest::PortPeer> peer = httptest::startHttp1Peer();
    ASSERT_NE(peer->port, 0u) << peer->process.text();
    const std::string body = "a signed body";
    // The Content-Length is computed from the body sent, and the spaces in X-Custom make the
    // signature depend on how white space is folded.
    auto request = std::make_shared<HTTPRequest>(
        "POST",
        "/echo/signed?b=2&a=1",
        std::vector<HTTPHeader>{
            {"Host", "127.0.0.1"}, {"Content-Length", std::to_string(body.size())}, {"X-Custom", "  spaced   value "}},
        std::make_shared<ByteBuffer>(bytesOf(body)));
    // Only the token and the default settings matter here: configFor and caseCredentials read
    // neither the method nor the path.
    SigningCase c{.name = "sent", .method = "POST", .path = "/echo/signed?b=2&a=1", .token = "sent-token"};
    SigningConfig config = configFor(c);
    config.credentials = caseCredentials(c);
    config.signedBodyHeader = SignedBodyHeaderType::contentSha256;
    (void)await(Signer::signRequest(request, config));

    auto manager = HTTPClientConnectionManager::make(connectionOptions(peer->port));
    auto exchange = testsupport::Exchange::make();
    std::shared_ptr<HTTPStream> stream = await(manager->acquireConnection())->makeRequest(exchange->options(request));
    stream->activate();
    ASSERT_TRUE(exchange->wait());
    ASSERT_EQ(exchange->error(), 0);

    // The request as the peer read it, with what signing added taken out, signed again by the oracle.
    SigningCase received{.name = "received", .method = "POST", .headers = {}, .body = body};
    std::string authorization;
    // The peer echoes one line per item, such as path /echo/signed?b=2&a=1 or a header line with
    // name, colon and value; lines of another form are skipped.
    std::istringstream lines(exchange->body());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("path ", 0) == 0) {
            received.path = line.substr(5);
        } else if (line.rfind("header ", 0) == 0) {
            std::string field = line.substr(7);
            std::string name = field.substr(0, field.find(": "));
            std::string value = field.substr(field.find(": ") + 2);
            if (name == "Authorization") {
                authorization = value;
            } else if (name == "X-Kexo-Security-Token") {
                // Goes back in as part of the credentials, because the oracle adds the token
                // header itself.
                received.token = value;
            } else if (name != "X-Kexo-Date" && name != "x-kexo-content-sha256") {
                // The date and the body hash are left out as well, since the oracle adds them
                // again and would otherwise sign them twice.
                received.headers.push_back({name, value});
            }
        }
    }
    received.contentHeader = true;
    SigningOracle::Answer oracle = SigningOracle::shared().sign(oracleCase(received));
    ASSERT_EQ(oracle.error, "");
    ASSERT_FALSE(oracle.headers.empty());
    // The signature covers the method, path, headers and body, so equal Authorization values show
    // that the peer received what was signed. The oracle puts that header last.
    EXPECT_EQ(oracle.headers.back(), (std::pair<std::string, std::string>{"Authorization", authorization}));
    EXPECT_EQ(received.token, "sent-token");
    stream.reset();
    manager.reset();
}

TEST(SigningConfigInC, FillsEachCFieldAsTheConfigurationSays) {
    SigningConfig config;
    config.signatureType = SignatureType::requestQueryParams;
    config.service = "svc";
    config.region = "region-1";
    // A quarter of a second is exact in binary, so the 250 ms expected below need no tolerance.
    config.date = instantAt(kDate + 0.25);
    config.useDoubleURIEncode = true;
    config.omitSessionToken = true;
    config.signedBodyValue = SignedBodyValue::unsignedPayload();
    config.withCStruct([&](const tazu_signing_config_tazu &raw) {
        EXPECT_EQ(raw.config_type, TAZU_SIGNING_CONFIG_TAZU);
        std::uint32_t flags = 0;
        // The flags cannot be compared with a number directly, so they are copied into an integer;
        // the assertion keeps the copy from reading past them.
        static_assert(sizeof(raw.flags) == sizeof(flags));
        std::memcpy(&flags, &raw.flags, sizeof(flags));
        // 5 is binary 101: the two options switched on above set one bit each, and the bit between
        // them stays clear.
        EXPECT_EQ(flags, 5u);
        EXPECT_EQ(raw.expiration_in_seconds, 0u) << "absent";
        EXPECT_EQ(raw.should_sign_header, nullptr) << "no filter without one";
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(raw.region.ptr), raw.region.len), "region-1");
        EXPECT_EQ(
            std::string(reinterpret_cast<const char *>(raw.signed_body_value.ptr), raw.signed_body_value.len),
            "UNSIGNED-PAYLOAD");
        EXPECT_EQ(raw.date.timestamp, static_cast<time_t>(kDate));
        EXPECT_EQ(raw.date.milliseconds, 250);
        return 0;
    });
    // C and the oracle both receive these numbers, so a wrong one would have them sign another
    // kind of input.
    const std::pair<SignatureType, tazu_signature_type> kTypes[] = {
        {SignatureType::requestHeaders, TAZU_ST_HTTP_REQUEST_HEADERS},
        {SignatureType::requestQueryParams, TAZU_ST_HTTP_REQUEST_QUERY_PARAMS},
        {SignatureType::requestChunk, TAZU_ST_HTTP_REQUEST_CHUNK},
        {SignatureType::requestTrailingHeaders, static_cast<tazu_signature_type>(6)},
        {SignatureType::requestEvent, static_cast<tazu_signature_type>(3)},
    };
    for (const auto &[type, raw] : kTypes) {
        EXPECT_EQ(rawValue(type), raw);
    }
}

TEST(SigningConfigInC, TakesTheWholeSecondsOfAnExpirationAndRefusesWhatTheFieldCannotHold) {
    // The fraction is cut toward zero, so -0.5 becomes 0 and is accepted although it is negative.
    const std::pair<double, std::uint64_t> kTaken[] = {{0.9, 0}, {900, 900}, {900.9, 900}, {-0.5, 0}};
    for (const auto &[seconds, want] : kTaken) {
        SCOPED_TRACE(seconds);
        SigningConfig config;
        config.expiration = seconds;
        EXPECT_EQ(
            config.withCStruct([](const tazu_signing_config_tazu &raw) { return raw.expiration_in_seconds; }), want);
    }
    // -1 is the first whole number below the range, and 18446744073709551616 is 2 to the 64th, one
    // more than an unsigned 64-bit field can hold.
    for (double seconds : {-1.0, 18446744073709551616.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        SCOPED_TRACE(seconds);
        SigningConfig config;
        config.expiration = seconds;
        // Set so that signRequest below is refused for its expiration and not for missing
        // credentials.
        config.credentials = std::make_shared<Credentials>(kAkid, kSecret);
        EXPECT_EQ(
            errorCodeOf([&] { (void)config.withCStruct([](const tazu_signing_config_tazu &) { return 0; }); }),
            TAZU_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(
            errorCodeOf(Signer::signRequest(std::make_shared<HTTPRequest>(), config)), TAZU_ERROR_INVALID_ARGUMENT);
    }
}

TEST(SignedBodyValues, AreEqualExactlyWhenTheirTextsAre) {
    EXPECT_EQ(SignedBodyValue::empty().description(), "");
    EXPECT_EQ(SignedBodyValue::precomputedSha256("any text").description(), "any text");
    EXPECT_EQ(SignedBodyValue::precomputedSha256("abc"), SignedBodyValue::precomputedSha256("abc"));
    EXPECT_EQ(SignedBodyValue::precomputedSha256("UNSIGNED-PAYLOAD"), SignedBodyValue::unsignedPayload());
    EXPECT_NE(SignedBodyValue::streamingSha256Payload(), SignedBodyValue::streamingSha256PayloadTrailer());
    EXPECT_EQ(
        SignedBodyValue::emptySha256().description(),
        "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(SignerRefusals, EventsNeedAnEventConfigurationAndTrailersANameEach) {
    SigningConfig chunkConfig = configFor({.name = "chunk", .type = SignatureType::requestChunk});
    chunkConfig.credentials = std::make_shared<Credentials>(kAkid, kSecret);
    // Caught by hand and not with errorCodeOf, because the error's name is checked as well as its
    // code.
    try {
        (void)await(Signer::signEvent(bytesOf("event"), "previous", chunkConfig));
        ADD_FAILURE() << "an event was signed with a chunk configuration";
    } catch (const CommonRunTimeError &error) {
        EXPECT_EQ(error.crtError().code, 0x1801);
        EXPECT_EQ(error.crtError().name, "TAZU_AUTH_SIGNING_MISMATCHED_CONFIGURATION");
    }
    // A chunk signed with an event configuration goes to C as it is: the event's signature.
    SigningCase event = kCases[10];
    SigningConfig eventConfig = configFor(event);
    eventConfig.credentials = caseCredentials(event);
    // The date is fixed in the configuration, so signing the same bytes twice gives results that
    // can be compared.
    EXPECT_EQ(
        await(Signer::signChunk(bytesOf(event.body), event.previousSignature, eventConfig)),
        await(Signer::signEvent(bytesOf(event.body), event.previousSignature, eventConfig)));
    SigningConfig trailerConfig = configFor({.name = "trailer", .type = SignatureType::requestTrailingHeaders});
    trailerConfig.credentials = std::make_shared<Credentials>(kAkid, kSecret);
    // One nameless trailer fails the whole call, although x-ok is valid.
    EXPECT_EQ(
        errorCodeOf(Signer::signTrailerHeaders({{"x-ok", "1"}, {"", "nameless"}}, "previous", trailerConfig)),
        TAZU_ERROR_HTTP_INVALID_HEADER_NAME);
}

} // namespace
} // namespace runtimekit::signertest
