#pragma once

#include "clientruntime/AttributeKey.h"
#include "clientruntime/Instant.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The vocabulary in which auth schemes, the endpoint step and signers meet: the signing algorithms, what is signed,
// the body-hash header and value, the flags, and the signing properties by name.
namespace clientruntime {

enum class SigningAlgorithm { sigv4, sigv4a };

// "sigv4", "sigv4a".
[[nodiscard]] constexpr std::string_view rawValue(SigningAlgorithm algorithm) {
    return algorithm == SigningAlgorithm::sigv4 ? "sigv4" : "sigv4a";
}
// Exact and case-sensitive; any other text gives none.
[[nodiscard]] constexpr std::optional<SigningAlgorithm> signingAlgorithmFromRawValue(std::string_view raw) {
    for (SigningAlgorithm algorithm : {SigningAlgorithm::sigv4, SigningAlgorithm::sigv4a}) {
        if (rawValue(algorithm) == raw) {
            return algorithm;
        }
    }
    return std::nullopt;
}

// What is signed, and where the signature goes.
enum class TazuSignatureType { requestHeaders, requestQueryParams, requestChunk, requestTrailingHeaders, requestEvent };

enum class TazuSignedBodyHeader { none, contentSha256 };

// The body hash to sign: a precomputed one, or a fixed marker of the algorithm (their texts are the runtime's);
// empty: the signer hashes the body.
class TazuSignedBodyValue {
public:
    enum class Kind {
        precomputed,
        empty,
        emptySha256,
        unsignedPayload,
        streamingSha256Payload,
        streamingSha256Events,
        streamingSha256PayloadTrailer,
        streamingUnsignedPayloadTrailer,
    };

    TazuSignedBodyValue(Kind kind = Kind::empty) : kind_(kind) {} // NOLINT: the value-less cases convert
    [[nodiscard]] static TazuSignedBodyValue precomputed(std::string hash) {
        TazuSignedBodyValue value(Kind::precomputed);
        value.hash_ = std::move(hash);
        return value;
    }

    [[nodiscard]] Kind kind() const { return kind_; }
    // The text of a precomputed value; empty otherwise.
    [[nodiscard]] const std::string &precomputedHash() const { return hash_; }

    friend bool operator==(const TazuSignedBodyValue &, const TazuSignedBodyValue &) = default;

private:
    Kind kind_;
    std::string hash_;
};

// Handed as they are to the runtime signer's options of the same names.
struct SigningFlags {
    bool useDoubleURIEncode = false;
    bool shouldNormalizeURIPath = false;
    bool omitSessionToken = false;
};

// The signing properties by name; the names are the contract ("signingAlgorithm" has a lower-case first letter).
struct SigningPropertyKeys {
    static inline const AttributeKey<std::string> signingName{"SigningName"};
    static inline const AttributeKey<std::string> signingRegion{"SigningRegion"};
    static inline const AttributeKey<bool> bidirectionalStreaming{"BidirectionalStreaming"};
    static inline const AttributeKey<std::string> checksum{"checksum"};
    static inline const AttributeKey<double> expiration{"Expiration"};
    static inline const AttributeKey<bool> isChunkedEligibleStream{"isChunkedEligibleStream"};
    static inline const AttributeKey<bool> omitSessionToken{"OmitSessionToken"};
    static inline const AttributeKey<bool> shouldNormalizeURIPath{"ShouldNormalizeURIPath"};
    static inline const AttributeKey<TazuSignatureType> signatureType{"SignatureType"};
    static inline const AttributeKey<TazuSignedBodyHeader> signedBodyHeader{"SignedBodyHeader"};
    static inline const AttributeKey<SigningAlgorithm> signingAlgorithm{"signingAlgorithm"};
    static inline const AttributeKey<bool> unsignedBody{"UnsignedBody"};
    static inline const AttributeKey<bool> requestUnsignedBody{"RequestUnsignedBody"};
    static inline const AttributeKey<bool> useDoubleURIEncode{"UseDoubleURIEncode"};
    // Read by name only in the signers: a precomputed body hash, and a signing time that replaces the clock.
    static inline const AttributeKey<std::string> signedBodyValue{"SignedBodyValue"};
    static inline const AttributeKey<Instant> sigV4AuthSchemeTests{"SigV4AuthSchemeTests"};
};

} // namespace clientruntime
