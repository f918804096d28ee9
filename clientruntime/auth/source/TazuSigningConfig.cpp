#include "clientruntime/TazuSigningConfig.h"

#include "clientruntime/ClientError.h"

#include "runtimekit/Credentials.h"
#include "runtimekit/CredentialsProvider.h"

#include <cmath>

namespace clientruntime {

namespace {

runtimekit::SignedBodyValue crtValue(const TazuSignedBodyValue &value) {
    using Kind = TazuSignedBodyValue::Kind;
    using Crt = runtimekit::SignedBodyValue;
    switch (value.kind()) {
        case Kind::precomputed:
            return Crt::precomputedSha256(value.precomputedHash());
        case Kind::empty:
            return Crt::empty();
        case Kind::emptySha256:
            return Crt::emptySha256();
        case Kind::unsignedPayload:
            return Crt::unsignedPayload();
        case Kind::streamingSha256Payload:
            return Crt::streamingSha256Payload();
        case Kind::streamingSha256Events:
            return Crt::streamingSha256Events();
        case Kind::streamingSha256PayloadTrailer:
            return Crt::streamingSha256PayloadTrailer();
        case Kind::streamingUnsignedPayloadTrailer:
            return Crt::streamingUnSignedPayloadTrailer();
    }
    return Crt::empty();
}

runtimekit::SignatureType crtType(TazuSignatureType type) {
    switch (type) {
        case TazuSignatureType::requestHeaders:
            return runtimekit::SignatureType::requestHeaders;
        case TazuSignatureType::requestQueryParams:
            return runtimekit::SignatureType::requestQueryParams;
        case TazuSignatureType::requestChunk:
            return runtimekit::SignatureType::requestChunk;
        case TazuSignatureType::requestTrailingHeaders:
            return runtimekit::SignatureType::requestTrailingHeaders;
        case TazuSignatureType::requestEvent:
            return runtimekit::SignatureType::requestEvent;
    }
    return runtimekit::SignatureType::requestHeaders;
}

bool isTransferEncoding(const std::string &name) {
    static constexpr std::string_view kName = "transfer-encoding";
    if (name.size() != kName.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != kName[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

runtimekit::SigningConfig TazuSigningConfig::toCRTType() const {
    // The runtime holds presigning lifetimes as unsigned whole seconds: a negative or non-finite one has no value
    // there.
    if (!std::isfinite(expiration) || expiration < 0) {
        throw ClientError::invalidValue("Invalid expiration: " + std::to_string(expiration));
    }
    runtimekit::SigningConfig config;
    if (credentials) {
        config.credentials = credentials->toCRT();
    }
    if (tazuCredentialIdentityResolver) {
        config.credentialsProvider = getCRTTazuCredentialIdentityResolver(tazuCredentialIdentityResolver);
    }
    config.algorithm = signingAlgorithm == SigningAlgorithm::sigv4
                           ? runtimekit::SigningAlgorithmType::signingV4
                           : runtimekit::SigningAlgorithmType::signingV4Asymmetric;
    config.signatureType = crtType(signatureType);
    config.signedBodyHeader = signedBodyHeader == TazuSignedBodyHeader::contentSha256
                                  ? runtimekit::SignedBodyHeaderType::contentSha256
                                  : runtimekit::SignedBodyHeaderType::none;
    config.signedBodyValue = crtValue(signedBodyValue);
    config.service = service;
    config.region = region;
    config.date = date;
    config.expiration = expiration;
    config.useDoubleURIEncode = flags.useDoubleURIEncode;
    config.shouldNormalizeURIPath = flags.shouldNormalizeURIPath;
    config.omitSessionToken = flags.omitSessionToken;
    // Without a predicate the filter captures nothing, which a std::function holds without a heap block.
    if (shouldSignHeader) {
        config.shouldSignHeader = [predicate = shouldSignHeader](const std::string &name) {
            return !isTransferEncoding(name) && predicate(name);
        };
    } else {
        config.shouldSignHeader = [](const std::string &name) { return !isTransferEncoding(name); };
    }
    return config;
}

bool useTazuChunkedEncoding(const runtimekit::SigningConfig &config) {
    // Made once: each value's text is longer than a string holds without a heap buffer.
    using Crt = runtimekit::SignedBodyValue;
    static const Crt payload = Crt::streamingSha256Payload();
    static const Crt payloadTrailer = Crt::streamingSha256PayloadTrailer();
    static const Crt unsignedPayloadTrailer = Crt::streamingUnSignedPayloadTrailer();
    return config.signedBodyValue == payload || config.signedBodyValue == payloadTrailer ||
           config.signedBodyValue == unsignedPayloadTrailer;
}

} // namespace clientruntime
