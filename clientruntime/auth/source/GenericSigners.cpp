/*
 * Signs requests by bearer token or by SigV4. For SigV4 the scheme writes signing properties into
 * a bag from the operation's context, and the signer reads them back into a signing config, so the
 * two sides have to agree on the keys. The signed headers end up in the request builder the caller
 * passed, and that same builder is returned. A missing required property or an identity of the
 * wrong type throws before anything is signed.
 */
#include "clientruntime/GenericSigners.h"

#include "SigningSupport.h"

#include "clientruntime/BearerTokenIdentity.h"
#include "clientruntime/ChecksumContextKeys.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/IdentityContextKeys.h"

#include <chrono>
#include <utility>

namespace clientruntime {

namespace signingsupport {

// Each property is tested for presence, not value, so an unsigned-body flag of false passes. The
// first one missing throws, in the order flag, name, region, algorithm.
Required requiredProperties(const Attributes &properties) {
    const std::optional<bool> unsignedBody = properties.get(SigningPropertyKeys::unsignedBody);
    if (!unsignedBody) {
        throw ClientError::authError(
            "Signing properties passed to the TazuSigV4Signer must contain T/F flag for unsigned body.");
    }
    std::optional<std::string> name = properties.get(SigningPropertyKeys::signingName);
    if (!name) {
        throw ClientError::authError("Signing properties passed to the TazuSigV4Signer must contain signing name.");
    }
    std::optional<std::string> region = properties.get(SigningPropertyKeys::signingRegion);
    if (!region) {
        throw ClientError::authError("Signing properties passed to the TazuSigV4Signer must contain signing region.");
    }
    const std::optional<SigningAlgorithm> algorithm = properties.get(SigningPropertyKeys::signingAlgorithm);
    if (!algorithm) {
        throw ClientError::authError(
            "Signing properties passed to the TazuSigV4Signer must contain signing algorithm.");
    }
    return Required{*unsignedBody, std::move(*name), std::move(*region), *algorithm};
}

TazuSigningConfig configFor(
    const TazuCredentialIdentity &identity,
    const Attributes &properties,
    Required required,
    TazuSignedBodyValue value) {
    TazuSigningConfig config;
    config.credentials = identity;
    config.expiration = properties.get(SigningPropertyKeys::expiration).value_or(0);
    config.signedBodyHeader =
        properties.get(SigningPropertyKeys::signedBodyHeader).value_or(TazuSignedBodyHeader::none);
    config.signedBodyValue = std::move(value);
    // Three bools matched by position: double URI encoding, path normalising, token omission. Two
    // of them swapped would still compile.
    config.flags = SigningFlags{
        properties.get(SigningPropertyKeys::useDoubleURIEncode).value_or(true),
        properties.get(SigningPropertyKeys::shouldNormalizeURIPath).value_or(true),
        properties.get(SigningPropertyKeys::omitSessionToken).value_or(false)};
    // Read when the config is made, so a config kept for later keeps its old date; signRequest
    // makes a new one for each request.
    config.date = std::chrono::system_clock::now();
    config.service = std::move(required.signingName);
    config.region = std::move(required.signingRegion);
    config.signatureType =
        properties.get(SigningPropertyKeys::signatureType).value_or(TazuSignatureType::requestHeaders);
    config.signingAlgorithm = required.signingAlgorithm;
    return config;
}

// An absent flag is an error rather than false, because the answer decides whether signRequest
// signs as HTTP/2.
bool bidirectionalStreaming(const Attributes &properties) {
    const std::optional<bool> flag = properties.get(SigningPropertyKeys::bidirectionalStreaming);
    if (!flag) {
        throw ClientError::authError("Signing properties passed to the TazuSigV4Signer must contain T/F flag for "
                                     "bidirectional streaming.");
    }
    return *flag;
}

} // namespace signingsupport

platform::async::Task<std::shared_ptr<HTTPRequestBuilder>> BearerTokenSigner::signRequest(
    std::shared_ptr<HTTPRequestBuilder> requestBuilder,
    std::shared_ptr<Identity> identity,
    Attributes /*signingProperties*/) {
    // A null identity casts to null as well and ends in the same error as one of another type.
    const auto *token = dynamic_cast<const BearerTokenIdentity *>(identity.get());
    if (token == nullptr) {
        throw ClientError::authError("Identity passed to the BearerTokenSigner must be of type BearerTokenIdentity.");
    }
    requestBuilder->withHeader("Authorization", "Bearer " + token->token);
    co_return requestBuilder;
}

Attributes BearerTokenAuthScheme::customizeSigningProperties(Attributes signingProperties, const Context &) {
    return signingProperties;
}

TazuSigningConfig SigV4Signer::signingConfig(const TazuCredentialIdentity &identity, const Attributes &properties) {
    signingsupport::Required required = signingsupport::requiredProperties(properties);
    const bool chunked = properties.get(SigningPropertyKeys::isChunkedEligibleStream).value_or(false);
    const bool hasChecksum = properties.contains(SigningPropertyKeys::checksum);
    // Stays default-made when the body is signed, not chunked, and has no precomputed hash.
    TazuSignedBodyValue value;
    using Kind = TazuSignedBodyValue::Kind;
    // A chunked stream is settled by two flags: with a checksum and a signed body it gets
    // streamingSha256PayloadTrailer, without the checksum streamingSha256Payload. A precomputed
    // hash is not looked at on this path.
    if (chunked) {
        value = hasChecksum ? (required.unsignedBody ? Kind::streamingUnsignedPayloadTrailer
                                                     : Kind::streamingSha256PayloadTrailer)
                            : (required.unsignedBody ? Kind::unsignedPayload : Kind::streamingSha256Payload);
    } else if (required.unsignedBody) {
        // The unsigned flag wins over a precomputed hash in the same bag.
        value = Kind::unsignedPayload;
    } else if (std::optional<std::string> hash = properties.get(SigningPropertyKeys::signedBodyValue)) {
        value = TazuSignedBodyValue::precomputed(std::move(*hash));
    }
    return signingsupport::configFor(identity, properties, std::move(required), std::move(value));
}

platform::async::Task<std::shared_ptr<HTTPRequestBuilder>> SigV4Signer::signRequest(
    std::shared_ptr<HTTPRequestBuilder> requestBuilder,
    std::shared_ptr<Identity> identity,
    Attributes signingProperties) {
    const bool http2 = signingsupport::bidirectionalStreaming(signingProperties);
    const auto *credentials = dynamic_cast<const TazuCredentialIdentity *>(identity.get());
    if (credentials == nullptr) {
        throw ClientError::authError("Identity passed to the TazuSigV4Signer must be of type Credentials.");
    }
    const TazuSigningConfig config = signingConfig(*credentials, signingProperties);
    // The builder's headers now sit in toSign, whose destructor gives them back if no signature
    // was applied, so a failed signing does not strip the builder. signInPlace holds toSign by
    // reference: it has to live until the await below ends.
    signingsupport::RequestToSign toSign(*requestBuilder);
    // The last argument says whether the config has a header filter; without one, signInPlace
    // clears the callback before signing.
    platform::async::Task<void> signing =
        signingsupport::signInPlace(toSign, http2, config.toCRTType(), static_cast<bool>(config.shouldSignHeader));
    co_await std::move(signing);
    co_return requestBuilder;
}

namespace sigv4properties {

// Changes the caller's bag in place. The region is left to the scheme, and requiredProperties
// throws without it.
void writeCommon(Attributes &properties, const Context &context, SigningAlgorithm algorithm) {
    // The dozen or so properties the schemes write, in one block: the bag given is the endpoint's, shared, so the
    // first write copies it, and at its usual room it would grow again before the last.
    properties.reserve(properties.size() + 16);
    properties.set(SigningPropertyKeys::signingAlgorithm, algorithm);
    properties.set(SigningPropertyKeys::bidirectionalStreaming, isBidirectionalStreamingEnabled(context));
    properties.set(SigningPropertyKeys::signingName, signingName(context));
}

void writeRemaining(Attributes &properties, const Context &context) {
    properties.set(SigningPropertyKeys::expiration, expiration(context));
    // Besides placing the signature, this affects the route taken: signInPlace lends the request's
    // headers only for a signature by headers.
    properties.set(
        SigningPropertyKeys::signatureType,
        getFlowType(context) == FlowType::PRESIGN_URL ? TazuSignatureType::requestQueryParams
                                                      : TazuSignatureType::requestHeaders);
    properties.set(SigningPropertyKeys::unsignedBody, hasUnsignedPayloadTrait(context));
    // These last four values equal the fallbacks in configFor; written out, they also replace what
    // the incoming bag held under the same keys.
    properties.set(SigningPropertyKeys::signedBodyHeader, TazuSignedBodyHeader::none);
    properties.set(SigningPropertyKeys::useDoubleURIEncode, true);
    properties.set(SigningPropertyKeys::shouldNormalizeURIPath, true);
    properties.set(SigningPropertyKeys::omitSessionToken, false);
}

} // namespace sigv4properties

Attributes
WrenfoldHTTPAuth::SigV4AuthScheme::customizeSigningProperties(Attributes signingProperties, const Context &context) {
    sigv4properties::writeCommon(signingProperties, context, SigningAlgorithm::sigv4);
    signingProperties.set(SigningPropertyKeys::signingRegion, signingRegion(context));
    sigv4properties::writeRemaining(signingProperties, context);
    // signingConfig asks whether this key is present, not what it holds, and only for a chunked
    // stream does the answer change the body value.
    signingProperties.set(SigningPropertyKeys::checksum, checksumString(context));
    return signingProperties;
}

} // namespace clientruntime
