#pragma once

#include "runtimekit/Instant.h"

#include <tazu/auth/signing_config.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace runtimekit {

class Credentials;
class CredentialsProvider;

// The C signing algorithms, passed as their values.
enum class SigningAlgorithmType : std::uint32_t { signingV4 = 0, signingV4Asymmetric = 1, signingV4StowaExpress = 2 };

// What is signed: a request (its signature in the headers or in the query), one body chunk, the trailing headers,
// one event-stream event.
enum class SignatureType { requestHeaders, requestQueryParams, requestChunk, requestTrailingHeaders, requestEvent };

[[nodiscard]] tazu_signature_type rawValue(SignatureType type);

// Whether the signer adds the body-hash header, passed as the C value.
enum class SignedBodyHeaderType : std::uint32_t { none = 0, contentSha256 = 1 };

// The value the signer takes as the body's hash, by its text; two values with equal texts are equal, whichever way
// they were made.
class SignedBodyValue {
public:
    [[nodiscard]] static SignedBodyValue precomputedSha256(std::string text) {
        return SignedBodyValue(std::move(text));
    }
    // The empty text: the signer hashes the body itself.
    [[nodiscard]] static SignedBodyValue empty() { return SignedBodyValue(""); }
    [[nodiscard]] static SignedBodyValue emptySha256() {
        return SignedBodyValue("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    }
    [[nodiscard]] static SignedBodyValue unsignedPayload() { return SignedBodyValue("UNSIGNED-PAYLOAD"); }
    [[nodiscard]] static SignedBodyValue streamingSha256Payload() {
        return SignedBodyValue("STREAMING-TAZU4-HMAC-SHA256-PAYLOAD");
    }
    [[nodiscard]] static SignedBodyValue streamingSha256PayloadTrailer() {
        return SignedBodyValue("STREAMING-TAZU4-HMAC-SHA256-PAYLOAD-TRAILER");
    }
    [[nodiscard]] static SignedBodyValue streamingECDSA_P256Sha256Payload() {
        return SignedBodyValue("STREAMING-TAZU4-ECDSA-P256-SHA256-PAYLOAD");
    }
    [[nodiscard]] static SignedBodyValue streamingECDSA_P256Sha256PayloadTrailer() {
        return SignedBodyValue("STREAMING-TAZU4-ECDSA-P256-SHA256-PAYLOAD-TRAILER");
    }
    [[nodiscard]] static SignedBodyValue streamingSha256Events() {
        return SignedBodyValue("STREAMING-TAZU4-HMAC-SHA256-EVENTS");
    }
    [[nodiscard]] static SignedBodyValue streamingUnSignedPayloadTrailer() {
        return SignedBodyValue("STREAMING-UNSIGNED-PAYLOAD-TRAILER");
    }

    [[nodiscard]] const std::string &description() const { return text_; }

    friend bool operator==(const SignedBodyValue &, const SignedBodyValue &) = default;

private:
    explicit SignedBodyValue(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

// Whether a header of this name is signed.
using ShouldSignHeader = std::function<bool(const std::string &name)>;

// One signing's configuration; the signers above the facade give every field. Its C form lives for one call, its
// texts pointing into this value.
struct SigningConfig {
    using RawType = tazu_signing_config_tazu;

    SigningAlgorithmType algorithm = SigningAlgorithmType::signingV4;
    SignatureType signatureType = SignatureType::requestHeaders;
    std::string service;
    std::string region;
    Instant date;
    // The credentials to sign with; without them the provider is asked.
    std::shared_ptr<Credentials> credentials;
    std::shared_ptr<CredentialsProvider> credentialsProvider;
    // Seconds a query signature stays valid, its whole part; absent adds no expiry.
    std::optional<double> expiration;
    SignedBodyHeaderType signedBodyHeader = SignedBodyHeaderType::none;
    SignedBodyValue signedBodyValue = SignedBodyValue::empty();
    // Empty: every header is signed.
    ShouldSignHeader shouldSignHeader;
    bool useDoubleURIEncode = false;
    bool shouldNormalizeURIPath = false;
    bool omitSessionToken = false;

    // The C configuration for the length of |body|; without a filter.
    template <typename Body> auto withCStruct(Body &&body) const { return withCStruct(nullptr, body); }
    // The same with the C filter asking the ShouldSignHeader at |shouldSignHeaderUserData| (which must outlive the
    // signing), or without one when it is null. Throws CommonRunTimeError (TAZU_ERROR_INVALID_ARGUMENT) for an
    // expiration that is not 0 to 2^64 - 1 whole seconds.
    template <typename Body> auto withCStruct(void *shouldSignHeaderUserData, Body &&body) const {
        const tazu_signing_config_tazu raw = cValue(shouldSignHeaderUserData);
        return body(raw);
    }

private:
    [[nodiscard]] tazu_signing_config_tazu cValue(void *shouldSignHeaderUserData) const;
};

} // namespace runtimekit
