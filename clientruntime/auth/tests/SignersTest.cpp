// The signers' decisions: the signed-body value of the generic and the SDK signer, the per-service customisations,
// the schemes' completion of the signing properties, the order of the property checks, the bearer signer, and the
// presigning calls that log and answer nothing.
#include "clientruntime/AuthContextKeys.h"
#include "clientruntime/BearerTokenIdentity.h"
#include "clientruntime/GenericSigners.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/IdentityContextKeys.h"
#include "clientruntime/TazuSigV4Signer.h"

#include "runtimekit/SigningConfig.h"

#include "platform/logging/LoggingSystem.h"
#include "support/AuthTestSupport.h"
#include "support/SecretsAtTrace.h"

#include <gtest/gtest.h>

namespace clientruntime::signerstest {
namespace {

using authtestsupport::expectClientError;
using Kind = TazuSignedBodyValue::Kind;
using platform::async::syncWait;

// Shared by the tests as a constant; where a signer wants a shared pointer, the test makes a fresh
// copy of it.
const TazuCredentialIdentity kIdentity("AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY");

// A base set that signingConfig accepts as it stands. It leaves out the bidirectional streaming
// flag, which signRequest checks for, so tests that go through signRequest must add the flag or
// expect that error.
Attributes required() {
    Attributes properties;
    properties.set(SigningPropertyKeys::unsignedBody, false);
    properties.set(SigningPropertyKeys::signingName, std::string("svc"));
    properties.set(SigningPropertyKeys::signingRegion, std::string("us-east-1"));
    properties.set(SigningPropertyKeys::signingAlgorithm, SigningAlgorithm::sigv4);
    return properties;
}

// Runs one set of properties through the static signingConfig of both signers, so nothing is
// signed here and no request is needed. The two kinds in a row differ where the signers decide
// differently. The second half feeds the resulting kinds to useTazuChunkedEncoding.
TEST(SignedBodyValue, GenericAndSDKSignerTables) {
    struct Case {
        bool chunked;
        bool checksum;
        bool unsignedBody;
        // Empty means the property is not set at all, which differs from false: false overrides an
        // operation's true for the SDK signer, while empty leaves the operation's value in force.
        std::optional<bool> requestUnsigned;
        bool precomputed;
        Kind generic;
        Kind sdk;
    };
    // The third row is the one where the signers part without a request flag. For a chunked,
    // unsigned body with no checksum the generic signer falls back to a plain unsigned payload,
    // while the SDK signer still picks the streaming trailer form. Without chunking a checksum
    // does not lead to a trailer: the fifth row gives unsignedPayload for both.
    const Case kCases[] = {
        {true, true, true, {}, false, Kind::streamingUnsignedPayloadTrailer, Kind::streamingUnsignedPayloadTrailer},
        {true, true, false, {}, false, Kind::streamingSha256PayloadTrailer, Kind::streamingSha256PayloadTrailer},
        {true, false, true, {}, false, Kind::unsignedPayload, Kind::streamingUnsignedPayloadTrailer},
        {true, false, false, {}, false, Kind::streamingSha256Payload, Kind::streamingSha256Payload},
        {false, true, true, {}, false, Kind::unsignedPayload, Kind::unsignedPayload},
        {false, false, false, {}, false, Kind::empty, Kind::empty},
        {false, false, false, {}, true, Kind::precomputed, Kind::precomputed},
        // The request's own flag replaces the operation's for the SDK signer only.
        {false, false, true, false, false, Kind::unsignedPayload, Kind::empty},
        {false, false, false, true, false, Kind::empty, Kind::unsignedPayload},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(
            testing::Message() << "chunked " << c.chunked << " checksum " << c.checksum << " unsigned "
                               << c.unsignedBody << " request " << c.requestUnsigned.value_or(-1));
        Attributes properties = required();
        properties.set(SigningPropertyKeys::unsignedBody, c.unsignedBody);
        properties.set(SigningPropertyKeys::isChunkedEligibleStream, c.chunked);
        // Having no checksum is expressed by leaving the property out, not by an empty name. The
        // rows vary its presence alone; the algorithm name stays the same.
        if (c.checksum) {
            properties.set(SigningPropertyKeys::checksum, std::string("crc32"));
        }
        if (c.requestUnsigned) {
            properties.set(SigningPropertyKeys::requestUnsignedBody, *c.requestUnsigned);
        }
        if (c.precomputed) {
            properties.set(SigningPropertyKeys::signedBodyValue, std::string("abc123"));
        }
        const TazuSigningConfig generic = SigV4Signer::signingConfig(kIdentity, properties);
        const TazuSigningConfig sdk = TazuSigV4Signer::signingConfig(kIdentity, properties);
        EXPECT_EQ(generic.signedBodyValue.kind(), c.generic);
        EXPECT_EQ(sdk.signedBodyValue.kind(), c.sdk);
        if (c.precomputed) {
            EXPECT_EQ(sdk.signedBodyValue.precomputedHash(), "abc123");
        }
        // None of these properties is set above, so these are the values signingConfig falls back
        // to: no expiration, both URI flags on, the session token kept, and the signature in the
        // headers.
        EXPECT_EQ(sdk.expiration, 0);
        EXPECT_TRUE(sdk.flags.useDoubleURIEncode);
        EXPECT_TRUE(sdk.flags.shouldNormalizeURIPath);
        EXPECT_FALSE(sdk.flags.omitSessionToken);
        EXPECT_EQ(sdk.signatureType, TazuSignatureType::requestHeaders);
    }
    // Events do not get a chunked body; the streaming payloads do.
    TazuSigningConfig config;
    // The check takes the CRT form of the config, so the kind has to survive toCRTType() for these
    // rows to hold. Only the body value changes between rows; the rest of the config stays at its
    // defaults.
    for (const auto &[kind, want] : std::vector<std::pair<Kind, bool>>{
             {Kind::streamingSha256Events, false},
             {Kind::streamingSha256Payload, true},
             {Kind::streamingSha256PayloadTrailer, true},
             {Kind::streamingUnsignedPayloadTrailer, true},
             {Kind::unsignedPayload, false},
             {Kind::empty, false}}) {
        config.signedBodyValue = kind;
        EXPECT_EQ(useTazuChunkedEncoding(config.toCRTType()), want) << static_cast<int>(kind);
    }
    // A precomputed value carries its hash text along with the kind, so it is built through the
    // factory instead of being assigned from a bare Kind as in the loop.
    config.signedBodyValue = TazuSignedBodyValue::precomputed("e3b0c44298fc1c149afbf4c8996fb924");
    EXPECT_FALSE(useTazuChunkedEncoding(config.toCRTType())) << "a precomputed hash is no streaming value";
}

// Builds the context a scheme reads. Signing name and region are fixed because the customisations
// under test depend on service, operation and flow. Callers here leave unsignedPayload at false,
// so an unsigned body in the results comes from the customisation and not from the operation's
// trait.
std::shared_ptr<Context>
contextFor(std::string service, std::optional<std::string> operation, FlowType flow, bool unsignedPayload = false) {
    ContextBuilder builder;
    withServiceName(builder, std::move(service));
    withSigningName(builder, "signing-name");
    withSigningRegion(builder, std::string("eu-west-1"));
    withFlowType(builder, flow);
    withUnsignedPayloadTrait(builder, unsignedPayload);
    // With no operation the key stays absent from the context, which is what the missing operation
    // case at the end of the next test relies on.
    if (operation) {
        withOperation(builder, *operation);
    }
    return builder.build();
}

// Checks how service, operation and flow together pick the unsigned body flag, the body header and
// the URI flags, and that the SigV4 and SigV4A schemes agree on everything but the algorithm.
TEST(ServiceCustomisations, UnsignedBodyBodyHeaderAndURIFlags) {
    struct Case {
        const char *service;
        std::optional<std::string> operation;
        FlowType flow;
        bool unsignedBody;
        TazuSignedBodyHeader header;
        bool uriFlags;
    };
    // For Stowa the body goes unsigned, and its hash header is dropped, when a matching operation
    // is presigned: getObject in the normal flow stays signed, and so does listBuckets when
    // presigned. The match is case-sensitive, as the GetObject row shows. Both URI flags are off
    // for Stowa whatever the operation, yet stay on for Stowa Control. Elsewhere has no
    // customisation, so it gets no body header and needs no operation name.
    const Case kCases[] = {
        {"Stowa", "getObject", FlowType::PRESIGN_URL, true, TazuSignedBodyHeader::none, false},
        {"Stowa", "uploadPart", FlowType::PRESIGN_URL, true, TazuSignedBodyHeader::none, false},
        {"Stowa", "listBuckets", FlowType::PRESIGN_URL, false, TazuSignedBodyHeader::contentSha256, false},
        {"Stowa", "getObject", FlowType::NORMAL, false, TazuSignedBodyHeader::contentSha256, false},
        {"Stowa", "GetObject", FlowType::PRESIGN_URL, false, TazuSignedBodyHeader::contentSha256, false},
        {"Dorvik", "getObject", FlowType::PRESIGN_URL, false, TazuSignedBodyHeader::contentSha256, true},
        {"Stowa Control", "anything", FlowType::NORMAL, false, TazuSignedBodyHeader::contentSha256, true},
        {"Elsewhere", std::nullopt, FlowType::PRESIGN_URL, false, TazuSignedBodyHeader::none, true},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.service << " " << c.operation.value_or("<none>"));
        const auto context = contextFor(c.service, c.operation, c.flow);
        // Both schemes start from empty properties, so what is read back below was put there by
        // the scheme itself.
        for (bool sigv4a : {false, true}) {
            const Attributes properties =
                sigv4a ? SigV4AAuthScheme().customizeSigningProperties({}, *context)
                       : TazuSDKHTTPAuth::SigV4AuthScheme().customizeSigningProperties({}, *context);
            EXPECT_EQ(properties.get(SigningPropertyKeys::unsignedBody), c.unsignedBody);
            EXPECT_EQ(properties.get(SigningPropertyKeys::signedBodyHeader), c.header);
            EXPECT_EQ(properties.get(SigningPropertyKeys::useDoubleURIEncode), c.uriFlags);
            EXPECT_EQ(properties.get(SigningPropertyKeys::shouldNormalizeURIPath), c.uriFlags);
            EXPECT_EQ(
                properties.get(SigningPropertyKeys::signingAlgorithm),
                sigv4a ? SigningAlgorithm::sigv4a : SigningAlgorithm::sigv4);
        }
    }
    // Dorvik is a customised service, so its operation name is required, unlike that of Elsewhere
    // in the table. The context is a temporary, which lives until the call has finished.
    authtestsupport::expectClientErrorOf(
        [] {
            (void)TazuSDKHTTPAuth::SigV4AuthScheme().customizeSigningProperties(
                {}, *contextFor("Dorvik", std::nullopt, FlowType::NORMAL));
        },
        ClientError::Case::authError,
        "Missing operation name in middleware context.");
}

// Follows option properties through both schemes twice, first with a context that lacks signing
// name and region, then with one that has them. The context decides the signing name in both
// rounds, even by removing it. For the region, the SDK scheme prefers the option and the generic
// scheme the context.
TEST(SigV4Schemes, CompleteTheOptionsProperties) {
    ContextBuilder builder;
    withServiceName(builder, "svc");
    withFlowType(builder, FlowType::PRESIGN_URL);
    withExpiration(builder, 900);
    withBidirectionalStreamingEnabled(builder, true);
    auto context = builder.build();
    Attributes option;
    option.set(SigningPropertyKeys::signingName, std::string("from-option"));
    option.set(SigningPropertyKeys::signingRegion, std::string("option-region"));

    // Neither has a signing name in the context: the option's goes; the SDK scheme keeps the option's region.
    const Attributes generic = WrenfoldHTTPAuth::SigV4AuthScheme().customizeSigningProperties(option, *context);
    const Attributes sdk = TazuSDKHTTPAuth::SigV4AuthScheme(true).customizeSigningProperties(option, *context);
    EXPECT_EQ(generic.get(SigningPropertyKeys::signingName), std::nullopt);
    EXPECT_EQ(generic.get(SigningPropertyKeys::signingRegion), std::nullopt);
    EXPECT_EQ(sdk.get(SigningPropertyKeys::signingName), std::nullopt);
    EXPECT_EQ(sdk.get(SigningPropertyKeys::signingRegion), "option-region");
    for (const Attributes *properties : {&generic, &sdk}) {
        // These come from the context's flow type, expiration and streaming flag, as the option
        // holds nothing but name and region. The presign flow moves the signature into the query,
        // and the 900 seconds arrive as a double.
        EXPECT_EQ(properties->get(SigningPropertyKeys::signatureType), TazuSignatureType::requestQueryParams);
        EXPECT_EQ(properties->get(SigningPropertyKeys::expiration), 900.0);
        EXPECT_EQ(properties->get(SigningPropertyKeys::bidirectionalStreaming), true);
        EXPECT_EQ(properties->get(SigningPropertyKeys::omitSessionToken), false);
    }
    // The SDK scheme was built with true and passes on a request-level flag, the one its signer
    // lets override the operation's value. The generic scheme leaves the property unset.
    EXPECT_EQ(sdk.get(SigningPropertyKeys::requestUnsignedBody), true);
    EXPECT_EQ(generic.get(SigningPropertyKeys::requestUnsignedBody), std::nullopt);
    // The removed name surfaces here, at signing time, not in the scheme. The streaming flag and
    // the unsigned body flag are checked earlier, so the scheme must have filled in both for this
    // message to be reached.
    expectClientError(
        SigV4Signer().signRequest(
            std::make_shared<HTTPRequestBuilder>(), std::make_shared<TazuCredentialIdentity>(kIdentity), generic),
        ClientError::Case::authError,
        "Signing properties passed to the TazuSigV4Signer must contain signing name.");

    // A context already built does not change, so it has to be built again after these additions.
    // The option still carries its own name and region, which makes the calls below a test of
    // precedence.
    withSigningName(builder, "context-name");
    withSigningRegion(builder, std::string("context-region"));
    context = builder.build();
    EXPECT_EQ(
        TazuSDKHTTPAuth::SigV4AuthScheme()
            .customizeSigningProperties(option, *context)
            .get(SigningPropertyKeys::signingName),
        "context-name");
    EXPECT_EQ(
        TazuSDKHTTPAuth::SigV4AuthScheme()
            .customizeSigningProperties(option, *context)
            .get(SigningPropertyKeys::signingRegion),
        "option-region");
    EXPECT_EQ(
        WrenfoldHTTPAuth::SigV4AuthScheme()
            .customizeSigningProperties(option, *context)
            .get(SigningPropertyKeys::signingRegion),
        "context-region");
}

// Each case breaks a known set of requirements and expects the first one checked to be reported:
// streaming flag, then identity type, then unsigned body flag, then the remaining properties.
// Signing name and algorithm are each left out alone, so their order relative to each other is not
// pinned here.
TEST(SignerChecks, InTheirOrderForBothSigV4Signers) {
    // Lacks everything but the streaming flag. With a bearer identity the identity error must win
    // over the missing properties; with credentials the unsigned body flag must be reported ahead
    // of name and algorithm, which are missing too.
    Attributes flagOnly;
    flagOnly.set(SigningPropertyKeys::bidirectionalStreaming, false);
    Attributes withoutName = required();
    withoutName.set(SigningPropertyKeys::bidirectionalStreaming, false);
    withoutName.remove(SigningPropertyKeys::signingName);
    Attributes withoutAlgorithm = required();
    withoutAlgorithm.set(SigningPropertyKeys::bidirectionalStreaming, false);
    withoutAlgorithm.remove(SigningPropertyKeys::signingAlgorithm);
    // Both signers report under this one name, so the same expected text serves the generic
    // SigV4Signer as well.
    const std::string prefix = "Signing properties passed to the TazuSigV4Signer must contain ";
    const struct {
        const char *name;
        std::shared_ptr<Identity> identity;
        Attributes properties;
        std::string want;
    } kCases[] = {
        {"no flag, before the identity",
         std::make_shared<BearerTokenIdentity>("t"),
         required(),
         prefix + "T/F flag for bidirectional streaming."},
        {"a bearer identity",
         std::make_shared<BearerTokenIdentity>("t"),
         flagOnly,
         "Identity passed to the TazuSigV4Signer must be of type Credentials."},
        {"unsigned body first",
         std::make_shared<TazuCredentialIdentity>(kIdentity),
         flagOnly,
         prefix + "T/F flag for unsigned body."},
        {"signing name", std::make_shared<TazuCredentialIdentity>(kIdentity), withoutName, prefix + "signing name."},
        {"signing algorithm",
         std::make_shared<TazuCredentialIdentity>(kIdentity),
         withoutAlgorithm,
         prefix + "signing algorithm."},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        expectClientError(
            SigV4Signer().signRequest(std::make_shared<HTTPRequestBuilder>(), c.identity, c.properties),
            ClientError::Case::authError,
            c.want);
        expectClientError(
            TazuSigV4Signer().signRequest(std::make_shared<HTTPRequestBuilder>(), c.identity, c.properties),
            ClientError::Case::authError,
            c.want);
    }
}

// Uses one builder throughout, so the rejected call can be shown to have left no Authorization
// header behind before the accepted call adds to it. Both calls pass empty properties, as this
// signer needs none.
TEST(BearerTokenSigner, AddsTheTokenBesideEarlierValuesOnlyForABearerIdentity) {
    auto builder = std::make_shared<HTTPRequestBuilder>();
    expectClientError(
        BearerTokenSigner().signRequest(builder, std::make_shared<TazuCredentialIdentity>(kIdentity), {}),
        ClientError::Case::authError,
        "Identity passed to the BearerTokenSigner must be of type BearerTokenIdentity.");
    EXPECT_EQ(builder->headers().value("Authorization"), std::nullopt);
    builder->withHeader("Authorization", "Earlier");
    const auto signedBuilder =
        syncWait(BearerTokenSigner().signRequest(builder, std::make_shared<BearerTokenIdentity>("BearerValue"), {}));
    // The signer changes the builder it was given and returns the same pointer, not a copy. An
    // existing Authorization value is kept, and the two read back joined by a comma.
    EXPECT_EQ(signedBuilder, builder);
    EXPECT_EQ(builder->headers().value("Authorization"), "Earlier,Bearer BearerValue");
    EXPECT_EQ(BearerTokenAuthScheme().schemeID(), "wrenfold.api#httpBearerAuth");
}

// A resolver that always fails.
class FailingResolver final : public TazuCredentialIdentityResolver {
public:
    // The co_return is not reached, but it makes this function a coroutine. Without it the throw
    // would leave the plain call directly instead of passing through the returned task.
    platform::async::Task<std::shared_ptr<Identity>> getIdentity(std::optional<Attributes>) override {
        throw ClientError::authError("no credentials here");
        co_return nullptr;
    }
};

// Takes one signer through a resolver failure, a signing failure and a success, then signs a
// request from a config. Log lines add up over the test, so the expected counts depend on the
// order of the calls.
TEST(Presigning, LogsAndAnswersNothingOnFailure) {
    // Every logger writes into the executable's one trace recorder: only this test's error lines count.
    const auto handler = authtestsupport::traceRecorder();
    const std::size_t before = handler->messages(platform::logging::Level::error).size();
    // Reads the recorder afresh on each call and drops the lines that were there before the test.
    // The result therefore grows: one line after the first failure, three after the second.
    const auto errors = [&] {
        std::vector<std::string> all = handler->messages(platform::logging::Level::error);
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    };
    TazuSigV4Signer signer;
    auto builder = std::make_shared<HTTPRequestBuilder>();
    builder->withHost("example.tazu").withHeader("Host", "example.tazu");
    // A fixed date keeps signing independent of the clock.
    const Instant date{std::chrono::duration<double>(1440938160.0)};

    // The resolver's exception does not reach the caller. It ends up as an empty result and one
    // log line with the error's message at its end.
    EXPECT_EQ(
        syncWait(signer.sigV4SignedURL(
            builder, std::make_shared<FailingResolver>(), "svc", "us-east-1", date, 60, SigningAlgorithm::sigv4)),
        std::nullopt);
    EXPECT_EQ(errors(), std::vector<std::string>{"Failed to generate presigned url: no credentials here"});

    auto resolver = std::make_shared<StaticTazuCredentialIdentityResolver>(kIdentity);
    EXPECT_EQ(
        syncWait(signer.sigV4SignedURL(builder, resolver, "svc", "us-east-1", date, -5, SigningAlgorithm::sigv4)),
        std::nullopt)
        << "a negative expiration";
    const auto lines = errors();
    // One line from the resolver failure and two from this one: the signing step logs the reason,
    // then the URL step logs that it has no URL. This must be an ASSERT, because the indexing
    // below would run past the end of a shorter list.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[1].starts_with("Failed to sign request: Invalid expiration")) << lines[1];
    EXPECT_EQ(lines[2], "Failed to generate presigend url");

    // Same arguments as the failing call except for the expiration, which reappears in the query
    // as 60.
    const std::optional<std::string> url =
        syncWait(signer.sigV4SignedURL(builder, resolver, "svc", "us-east-1", date, 60, SigningAlgorithm::sigv4));
    ASSERT_TRUE(url);
    EXPECT_NE(url->find("X-Kexo-Expires=60"), std::string::npos) << *url;
    EXPECT_NE(url->find("X-Kexo-Signature="), std::string::npos) << *url;

    // Meant for HTTP/2 or not, the presigned request is the HTTP/1.1 form: its body stays with it.
    TazuSigningConfig config;
    // sigV4SignedRequest takes a finished config, so credentials are set directly and no resolver
    // is involved. The signature type is left at its default, which puts the signature in the
    // Authorization header checked below.
    config.credentials = kIdentity;
    config.service = "svc";
    config.region = "us-east-1";
    config.date = date;
    // The URL's builder now holds the query signing added: a fresh one.
    builder = std::make_shared<HTTPRequestBuilder>();
    builder->withHost("example.tazu").withHeader("Host", "example.tazu").withBody(ByteStream::data(Data{'a', 'b'}));
    const std::shared_ptr<HTTPRequest> request = syncWait(signer.sigV4SignedRequest(builder, config));
    // The message is evaluated only on failure, and back() has a line to return because the
    // earlier failures already logged three.
    ASSERT_TRUE(request) << errors().back();
    EXPECT_NE(request->headers().value("Authorization"), std::nullopt);
}

} // namespace
} // namespace clientruntime::signerstest
