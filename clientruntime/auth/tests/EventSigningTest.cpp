// Event-stream signing: envelopes (first, second, closing; a stream without events) whose ":date" and
// ":chunk-signature" the Python signer recomputes along the chain from the request signature, the look-ups of the
// data signer and the event configuration, the signature's bytes, and the set-up of a bidirectional stream.
#include "clientruntime/AuthContextKeys.h"
#include "clientruntime/BearerTokenIdentity.h"
#include "clientruntime/GenericSigners.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/IdentityContextKeys.h"
#include "clientruntime/TazuMessageSigner.h"
#include "clientruntime/TazuSigV4Signer.h"
#include "clientruntime/eventstream/DefaultMessageEncoder.h"
#include "clientruntime/eventstream/EventStreamContextKeys.h"

#include "runtimekit/CommonRunTimeError.h"

#include "platform/testing/Python.h"
#include "support/AuthTestSupport.h"
#include "support/signing_oracle.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace clientruntime::eventsigningtest {
namespace {

using authtestsupport::expectClientError;
using platform::async::syncWait;

// Signs messages through a signer wired to one context and compares each envelope with signatures
// computed outside the code under test. The Python side signs the same encoded bytes with the same
// date, key, region and service, so a change to one of these has to be made on both sides. Chained
// signatures depend on call order, because each signed event becomes the predecessor of the next.
// The look-up test instead extends a single context builder step by step, and its expectations
// hold only in that order.
constexpr double kDate = 1440938160.0;
constexpr const char *kSecret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
// Seeds both chains, the signer's through the context and the Python signer's as an argument. It
// is 64 hex digits long, which the byte conversion test relies on when it expects 32 bytes.
const std::string kRequestSignature = "e1d8e8c8815e60969f2a34765c9a15945ffc0badbaa4a6f2e62e7ad7e9b3ff1a";

// Passing nullopt leaves the request signature off the context, which is how a test gets a signer
// whose chain has no seed.
std::shared_ptr<Context> signingContext(std::optional<std::string> requestSignature = kRequestSignature) {
    ContextBuilder builder;
    withSigningName(builder, "svc");
    withRegion(builder, std::string("us-east-1"));
    withIdentityResolver(
        builder,
        std::make_shared<StaticTazuCredentialIdentityResolver>(TazuCredentialIdentity("AKIDEXAMPLE", kSecret)),
        "tazu.auth#sigv4");
    // The scheme carries the signer itself, because fetchMessageDataSigner takes it from the
    // selected scheme and not from the identity resolver stored above.
    withSelectedAuthScheme(
        builder, SelectedAuthScheme{"tazu.auth#sigv4", nullptr, Attributes(), std::make_shared<TazuSigV4Signer>()});
    if (requestSignature) {
        withRequestSignature(builder, *requestSignature);
    }
    return builder.build();
}

// Fixes the signing time at kDate, so that the signatures can be reproduced. The context is taken
// by value, so the coroutine frame holds its own reference while it is suspended.
platform::async::Task<TazuSigningConfig> configAt(std::shared_ptr<Context> context) {
    platform::async::Task<TazuSigningConfig> making =
        makeEventStreamSigningConfig(std::move(context), Instant(std::chrono::duration<double>(kDate)));
    co_return co_await std::move(making);
}

platform::async::Task<std::shared_ptr<eventstream::MessageDataSigner>> dataSigner(std::shared_ptr<Context> context) {
    co_return fetchMessageDataSigner(*context);
}

// The three callbacks capture the shared pointer by value, so the signer keeps its context alive
// after the caller drops it. They supply the data signer, the configuration and the first previous
// signature, in that order.
std::shared_ptr<TazuMessageSigner> messageSigner(const std::shared_ptr<Context> &context) {
    return std::make_shared<TazuMessageSigner>(
        std::make_shared<eventstream::DefaultMessageEncoder>(),
        [context] { return dataSigner(context); },
        [context] { return configAt(context); },
        [context] { return requestSignature(*context); });
}

// The header is part of what the encoder turns into bytes, so it is covered by the signature along
// with the text.
eventstream::Message event(std::string text) {
    return eventstream::Message{
        {eventstream::Header{":message-type", std::string("event")}}, Data(text.begin(), text.end())};
}

// An encoded message is binary, and JSON strings must be valid UTF-8, so payloads travel to Python
// as hex digits.
std::string hexOf(const Data &bytes) {
    return testsupport::hexEncoded(std::string(bytes.begin(), bytes.end()));
}

// The signatures the Python signer gives each envelope's payload, chained from |seed|.
std::vector<std::string> chainByPython(const std::vector<Data> &payloads, const std::string &seed) {
    nlohmann::json cases = nlohmann::json::array();
    for (const Data &payload : payloads) {
        // The date text and epoch_ms state the same moment as kDate: 1440938160 seconds times 1000
        // is 1440938160000. previous_signature is only a placeholder here, filled in by the loop
        // below just before each case is sent.
        cases.push_back(
            {{"method", ""},
             {"path", ""},
             {"headers", nlohmann::json::array()},
             {"body", hexOf(payload)},
             {"algorithm", 0},
             {"signature_type", 3},
             {"region", "us-east-1"},
             {"service", "svc"},
             {"date", "20150830T123600Z"},
             {"epoch_ms", static_cast<std::uint64_t>(kDate * 1000)},
             {"double_encode", false},
             {"normalize", false},
             {"omit_session_token", false},
             {"signed_body_value", ""},
             {"signed_body_header", false},
             {"akid", "AKIDEXAMPLE"},
             {"secret", kSecret},
             {"token", ""},
             {"expiration", 0},
             {"previous_signature", ""},
             {"unsigned_headers", nlohmann::json::array()},
             {"canonical_request", ""}});
    }
    // Each case chains from the one before: ask one at a time.
    std::vector<std::string> signatures;
    std::string previous = seed;
    for (nlohmann::json &one : cases) {
        one["previous_signature"] = previous;
        // The script takes a list of cases, so the single case is wrapped in an array and its
        // answer is read from reply[0].
        const auto python = testsupport::runPython(
            authtest::kSigningRules + authtest::kSigningOracleMain, nlohmann::json::array({one}).dump());
        // With exceptions switched off, malformed output parses to a discarded value that is not
        // an array, so the branch below can report the raw text.
        const nlohmann::json reply = nlohmann::json::parse(python.out, nullptr, false);
        if (!reply.is_array() || reply.empty()) {
            ADD_FAILURE() << python.out;
            // The short list makes the caller's ASSERT_EQ on its size stop the test before a
            // missing entry is indexed.
            return signatures;
        }
        // An answer without a signature gives empty text, which is still stored, so the list keeps
        // one entry for each payload.
        previous = reply[0].value("signature", "");
        signatures.push_back(previous);
    }
    return signatures;
}

void expectEnvelope(const eventstream::Message &envelope, const std::string &signature, const Data &payload) {
    // ASSERT leaves only this helper, but that is enough to protect the indexed reads below. The
    // checks also fix the order, date first and signature second.
    ASSERT_EQ(envelope.headers.size(), 2u);
    EXPECT_EQ(envelope.headers[0].name, ":date");
    EXPECT_EQ(envelope.headers[0].value, eventstream::HeaderValue(Instant(std::chrono::duration<double>(kDate))));
    EXPECT_EQ(envelope.headers[1].name, ":chunk-signature");
    // The header carries raw bytes, not text: the 64 hex digits from Python become 32 bytes before
    // the comparison.
    EXPECT_EQ(envelope.headers[1].value, eventstream::HeaderValue(bytesOfHexSignature(signature)));
    EXPECT_EQ(envelope.payload, payload);
}

TEST(TazuMessageSigner, EnvelopesChainFromTheRequestSignatureAsThePythonSignerChainsThem) {
    const auto context = signingContext();
    const auto signer = messageSigner(context);
    const eventstream::DefaultMessageEncoder encoder;
    const eventstream::Message first = event("first event");
    const eventstream::Message second = event("second event, longer");
    // An event is signed as its whole encoded form, headers included, and that form becomes the
    // envelope's payload. The closing envelope has an empty payload.
    const std::vector<Data> payloads = {encoder.encode(first), encoder.encode(second), Data()};
    const std::vector<std::string> want = chainByPython(payloads, kRequestSignature);
    ASSERT_EQ(want.size(), 3u);

    // These calls must stay in this order, since the signer moves its previous signature on with
    // each event. Swapping them would sign the second message against the request signature.
    expectEnvelope(syncWait(signer->sign(first)), want[0], payloads[0]);
    expectEnvelope(syncWait(signer->sign(second)), want[1], payloads[1]);
    expectEnvelope(syncWait(signer->signEmpty()), want[2], payloads[2]);
    // The closing envelope does not move the chain: another one signs the same.
    expectEnvelope(syncWait(signer->signEmpty()), want[2], payloads[2]);
}

// With no event before it, the closing envelope chains straight from the request signature, so the
// expected chain has a single empty payload.
TEST(TazuMessageSigner, AStreamWithoutEventsAndAContextWithoutASignature) {
    const auto signer = messageSigner(signingContext());
    const std::vector<std::string> want = chainByPython({Data()}, kRequestSignature);
    ASSERT_EQ(want.size(), 1u);
    expectEnvelope(syncWait(signer->signEmpty()), want[0], Data());

    // Without a request signature the chain starts at the empty text, which the runtime's signer refuses.
    const auto unseeded = messageSigner(signingContext(std::nullopt));
    EXPECT_THROW(syncWait(unseeded->sign(event("x"))), runtimekit::CommonRunTimeError);
}

// Each step adds one property and builds the context again, so the error that comes next shows the
// order of the checks: credentials, then signing name, then region.
TEST(EventSigningLookups, DataSignerConfigurationAndProperties) {
    ContextBuilder builder;
    auto context = builder.build();
    const std::string auth = "Signer for event stream could not be loaded because auth scheme was not configured.";
    authtestsupport::expectClientErrorOf(
        [&] { (void)fetchMessageDataSigner(*context); }, ClientError::Case::authError, auth);
    // A scheme is now selected but holds a null signer, which gives a different message from
    // having no scheme.
    withSelectedAuthScheme(builder, SelectedAuthScheme{"x", nullptr, std::nullopt, nullptr});
    context = builder.build();
    authtestsupport::expectClientErrorOf(
        [&] { (void)fetchMessageDataSigner(*context); },
        ClientError::Case::authError,
        "Signer was not configured for the selected auth scheme.");
    // This signer exists but cannot sign message data, the third way for the look-up to fail.
    withSelectedAuthScheme(
        builder, SelectedAuthScheme{"b", nullptr, std::nullopt, std::make_shared<BearerTokenSigner>()});
    context = builder.build();
    authtestsupport::expectClientErrorOf(
        [&] { (void)fetchMessageDataSigner(*context); },
        ClientError::Case::authError,
        "Signer is not a message data signer.");

    const Instant date{std::chrono::duration<double>(kDate)};
    expectClientError(
        makeEventStreamSigningConfig(builder.build(), date),
        ClientError::Case::authError,
        "Failed to retrieve Tazu credentials for signing event stream messages.");
    // A resolver of the wrong kind gives the same error as none. The scheme selected at this point
    // is "b", so the credentials are found under the fixed sigv4 id and not under the selected
    // scheme's id.
    withIdentityResolver(
        builder, std::make_shared<StaticBearerTokenIdentityResolver>(BearerTokenIdentity("t")), "tazu.auth#sigv4");
    expectClientError(
        makeEventStreamSigningConfig(builder.build(), date),
        ClientError::Case::authError,
        "Failed to retrieve Tazu credentials for signing event stream messages.");
    // Replaces the bearer resolver under the same id, which lets the check get past the
    // credentials to the missing name.
    withIdentityResolver(
        builder,
        std::make_shared<StaticTazuCredentialIdentityResolver>(TazuCredentialIdentity("AKIDEXAMPLE", kSecret)),
        "tazu.auth#sigv4");
    expectClientError(
        makeEventStreamSigningConfig(builder.build(), date),
        ClientError::Case::authError,
        "Signing name must not be nil, it must be set by the middleware during the request");
    withSigningName(builder, "svc");
    expectClientError(
        makeEventStreamSigningConfig(builder.build(), date),
        ClientError::Case::authError,
        "Signing region must not be nil, it must be set by the middleware during the request");
    // The plain region serves when no signing region is set. Once one is set further down, it wins
    // over this value.
    withRegion(builder, std::string("the-region"));
    TazuSigningConfig config = syncWait(makeEventStreamSigningConfig(builder.build(), date));
    EXPECT_EQ(config.region, "the-region");
    EXPECT_EQ(config.service, "svc");
    EXPECT_EQ(config.signatureType, TazuSignatureType::requestEvent);
    EXPECT_EQ(config.credentials->accessKey, "AKIDEXAMPLE");
    withSigningRegion(builder, std::string("signing-region"));
    EXPECT_EQ(syncWait(makeEventStreamSigningConfig(builder.build(), date)).region, "signing-region");

    TazuSigV4Signer signer;
    expectClientError(
        signer.signEvent(Data{1, 2}, "prev", Attributes()),
        ClientError::Case::dataNotFound,
        "Failed to sign event stream message due to missing signing config.");
    config.signatureType = TazuSignatureType::requestHeaders;
    EXPECT_THROW(syncWait(signer.signEvent(Data{1, 2}, "prev", config)), platform::core::Error)
        << "the runtime signs events only";
}

TEST(EventSignatureBytes, HexDigitsTwoAByte) {
    // Digits are read in pairs from the left. The lone c of "abc" becomes 0x0c, and a pair that is
    // not hex ends the conversion, so "12zz34" keeps 0x12 and drops the 34.
    const struct {
        const char *text;
        Data want;
    } kCases[] = {
        {"00ff10", {0x00, 0xff, 0x10}},
        {"ABcd", {0xab, 0xcd}},
        {"abc", {0xab, 0x0c}},
        {"zz12", {}},
        {"12zz34", {0x12}},
        {"", {}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bytesOfHexSignature(c.text), c.want);
    }
    EXPECT_EQ(bytesOfHexSignature(kRequestSignature).size(), 32u);
}

TEST(BidirectionalStreaming, SetUpPutsSignerEncoderAndTheFlagAndSignsWholeSeconds) {
    const auto context = signingContext();
    setupBidirectionalStreaming(context);
    EXPECT_TRUE(isBidirectionalStreamingEnabled(*context));
    EXPECT_NE(eventstream::messageEncoder(*context), nullptr);
    const std::shared_ptr<eventstream::MessageSigner> signer = eventstream::messageSigner(*context);
    ASSERT_NE(signer, nullptr);
    // The closing envelope needs no event and still carries both headers, so it is enough to
    // inspect the signer that the set-up installed.
    const eventstream::Message envelope = syncWait(signer->signEmpty());
    ASSERT_EQ(envelope.headers.size(), 2u);
    const Instant date = std::get<Instant>(envelope.headers[0].value);
    const double seconds = date.time_since_epoch().count();
    // The test does not choose the date here, so it can check only that there is no fraction: 12.0
    // equals its floor and 12.5 does not.
    EXPECT_EQ(seconds, std::floor(seconds));
    EXPECT_EQ(std::get<Data>(envelope.headers[1].value).size(), 32u);
}

} // namespace
} // namespace clientruntime::eventsigningtest
