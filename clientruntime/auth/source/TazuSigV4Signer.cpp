#include "clientruntime/TazuSigV4Signer.h"

#include "SigningSupport.h"

#include "clientruntime/AuthContextKeys.h"
#include "clientruntime/CRTConversions.h"
#include "clientruntime/ChecksumContextKeys.h"
#include "clientruntime/ChunkedRequestBuilder.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/IdentityContextKeys.h"
#include "clientruntime/TazuMessageSigner.h"

#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/CommonRuntimeKit.h"
#include "runtimekit/Signer.h"

#include "platform/core/CallbackGuard.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

namespace clientruntime {

// A signer may be made before any client or endpoint resolver has brought the C libraries up.
TazuSigV4Signer::TazuSigV4Signer() : logger(std::make_shared<StandardLogAgent>("TazuSigV4Signer")) {
    runtimekit::CommonRuntimeKit::initialize();
}

TazuSigningConfig TazuSigV4Signer::signingConfig(const TazuCredentialIdentity &identity, const Attributes &properties) {
    signingsupport::Required required = signingsupport::requiredProperties(properties);
    const bool chunked = properties.get(SigningPropertyKeys::isChunkedEligibleStream).value_or(false);
    const bool hasChecksum = properties.contains(SigningPropertyKeys::checksum);
    const bool isUnsigned = properties.get(SigningPropertyKeys::requestUnsignedBody).value_or(required.unsignedBody);
    using Kind = TazuSignedBodyValue::Kind;
    TazuSignedBodyValue value;
    if (chunked) {
        value = isUnsigned    ? Kind::streamingUnsignedPayloadTrailer
                : hasChecksum ? Kind::streamingSha256PayloadTrailer
                              : Kind::streamingSha256Payload;
    } else if (isUnsigned) {
        value = Kind::unsignedPayload;
    } else if (std::optional<std::string> hash = properties.get(SigningPropertyKeys::signedBodyValue)) {
        value = TazuSignedBodyValue::precomputed(std::move(*hash));
    }
    return signingsupport::configFor(identity, properties, std::move(required), std::move(value));
}

platform::async::Task<std::shared_ptr<HTTPRequestBuilder>> TazuSigV4Signer::signRequest(
    std::shared_ptr<HTTPRequestBuilder> requestBuilder,
    std::shared_ptr<Identity> identity,
    Attributes signingProperties) {
    const bool http2 = signingsupport::bidirectionalStreaming(signingProperties);
    const auto *credentials = dynamic_cast<const TazuCredentialIdentity *>(identity.get());
    if (credentials == nullptr) {
        throw ClientError::authError("Identity passed to the TazuSigV4Signer must be of type Credentials.");
    }
    TazuSigningConfig config = signingConfig(*credentials, signingProperties);
    if (std::optional<Instant> date = signingProperties.get(SigningPropertyKeys::sigV4AuthSchemeTests)) {
        config.date = *date;
    }
    signingsupport::RequestToSign toSign(*requestBuilder);
    const std::shared_ptr<HTTPRequest> &unsignedRequest = toSign.request();
    runtimekit::SigningConfig crtConfig = config.toCRTType();
    const bool callerFiltersHeaders = static_cast<bool>(config.shouldSignHeader);
    // Only a chunked body needs the configuration after the signing: otherwise it moves into it.
    const bool chunkedBody = useTazuChunkedEncoding(crtConfig);
    // A chunked body needs the signed request's signature; any other signature by headers is read from the
    // request's own header texts.
    if (!chunkedBody && toSign.canLend(crtConfig)) {
        platform::async::Task<std::vector<runtimekit::HTTPHeader>> lentSigning =
            signingsupport::signWithLentHeaders(toSign, http2, std::move(crtConfig), callerFiltersHeaders);
        toSign.applyAdded(co_await std::move(lentSigning));
        co_return requestBuilder;
    }
    platform::async::Task<signingsupport::SignedRequest> signing =
        chunkedBody ? signingsupport::signWithRuntime(toSign, http2, crtConfig, callerFiltersHeaders)
                    : signingsupport::signWithRuntime(toSign, http2, std::move(crtConfig), callerFiltersHeaders);
    signingsupport::SignedRequest signedRequest = co_await std::move(signing);
    toSign.apply(signedRequest);
    if (chunkedBody) {
        const std::optional<std::string> signature = clientruntime::signature(*signedRequest);
        if (!signature) {
            throw ClientError::dataNotFound("Could not get request signature!");
        }
        setChunkedBody(
            *requestBuilder,
            crtConfig,
            *signature,
            unsignedRequest->trailingHeaders(),
            signingProperties.get(SigningPropertyKeys::checksum));
    }
    co_return requestBuilder;
}

platform::async::Task<std::shared_ptr<HTTPRequest>> TazuSigV4Signer::sigV4SignedRequest(
    std::shared_ptr<HTTPRequestBuilder> requestBuilder, TazuSigningConfig signingConfig) {
    std::string failure;
    try {
        signingsupport::RequestToSign toSign(*requestBuilder);
        platform::async::Task<void> signing = signingsupport::signInPlace(
            toSign, false, signingConfig.toCRTType(), static_cast<bool>(signingConfig.shouldSignHeader));
        co_await std::move(signing);
        co_return requestBuilder->build();
    } catch (const runtimekit::CommonRunTimeError &error) {
        failure = "Failed to sign request (CRT): " + error.description();
    } catch (const platform::core::Error &error) {
        failure = "Failed to sign request: " + error.description();
    } catch (const std::exception &error) {
        failure = std::string("Failed to sign request: ") + error.what();
    }
    logger->error([failure] { return failure; }, __FILE__, __func__, __LINE__);
    co_return nullptr;
}

platform::async::Task<std::optional<std::string>> TazuSigV4Signer::sigV4SignedURL(
    std::shared_ptr<HTTPRequestBuilder> requestBuilder,
    std::shared_ptr<TazuCredentialIdentityResolver> tazuCredentialIdentityResolver,
    std::string signingName,
    std::string signingRegion,
    Instant date,
    double expiration,
    SigningAlgorithm signingAlgorithm) {
    std::optional<TazuCredentialIdentity> identity;
    std::string failure;
    try {
        platform::async::Task<TazuCredentialIdentity> resolving =
            resolveCredentialIdentity(tazuCredentialIdentityResolver, Attributes());
        identity = co_await std::move(resolving);
    } catch (const std::exception &) {
        failure = platform::core::describeFailure(std::current_exception());
    }
    if (!identity) {
        logger->error(
            [failure] { return "Failed to generate presigned url: " + failure; }, __FILE__, __func__, __LINE__);
        co_return std::nullopt;
    }
    TazuSigningConfig config;
    config.credentials = std::move(identity);
    config.expiration = expiration;
    config.signedBodyHeader = TazuSignedBodyHeader::none;
    config.signedBodyValue = TazuSignedBodyValue::Kind::empty;
    config.flags = SigningFlags{true, true, false};
    config.date = date;
    config.service = std::move(signingName);
    config.region = std::move(signingRegion);
    config.signatureType = TazuSignatureType::requestQueryParams;
    config.signingAlgorithm = signingAlgorithm;
    platform::async::Task<std::shared_ptr<HTTPRequest>> signing = sigV4SignedRequest(requestBuilder, std::move(config));
    const std::shared_ptr<HTTPRequest> request = co_await std::move(signing);
    if (request) {
        if (std::optional<platform::foundation::Url> url = request->destination().url()) {
            co_return url->absoluteString();
        }
    }
    logger->error([] { return std::string("Failed to generate presigend url"); }, __FILE__, __func__, __LINE__);
    co_return std::nullopt;
}

platform::async::Task<eventstream::SigningResult<eventstream::Message>>
TazuSigV4Signer::signEvent(Data payload, std::string previousSignature, Attributes signingProperties) {
    std::optional<TazuSigningConfig> config = signingProperties.get(kEventStreamSigningConfigKey);
    if (!config) {
        throw ClientError::dataNotFound("Failed to sign event stream message due to missing signing config.");
    }
    platform::async::Task<eventstream::SigningResult<eventstream::Message>> signing =
        signEvent(std::move(payload), std::move(previousSignature), std::move(*config));
    co_return co_await std::move(signing);
}

platform::async::Task<eventstream::SigningResult<eventstream::Message>>
TazuSigV4Signer::signEvent(Data payload, std::string previousSignature, TazuSigningConfig signingConfig) {
    runtimekit::SigningConfig crtConfig = signingConfig.toCRTType();
    platform::async::Task<std::string> signing =
        runtimekit::Signer::signEvent(payload, std::move(previousSignature), std::move(crtConfig));
    std::string signature = co_await std::move(signing);
    eventstream::Message envelope;
    envelope.headers.push_back(eventstream::Header{":date", eventstream::HeaderValue(signingConfig.date)});
    envelope.headers.push_back(
        eventstream::Header{":chunk-signature", eventstream::HeaderValue(bytesOfHexSignature(signature))});
    envelope.payload = std::move(payload);
    co_return eventstream::SigningResult<eventstream::Message>{std::move(envelope), std::move(signature)};
}

void CustomSigningPropertiesSetter::setServiceSpecificSigningProperties(
    Attributes &signingProperties, const Context &context) const {
    const std::optional<std::string> service = context.get(WrenfoldHTTPAPIKeys::serviceName);
    if (!service || !servicesWithCustomizations.contains(*service)) {
        return;
    }
    const std::optional<std::string> operation = getOperation(context);
    if (!operation) {
        throw ClientError::authError("Missing operation name in middleware context.");
    }
    const auto forced = forceUnsignedBodyForPresigningURL.find(*service);
    const bool forceUnsigned = forced != forceUnsignedBodyForPresigningURL.end() &&
                               getFlowType(context) == FlowType::PRESIGN_URL && forced->second.contains(*operation);
    signingProperties.set(
        SigningPropertyKeys::unsignedBody,
        signingProperties.get(SigningPropertyKeys::unsignedBody).value_or(false) || forceUnsigned);
    signingProperties.set(
        SigningPropertyKeys::signedBodyHeader,
        usesSignedBodyHeader.contains(*service) && !forceUnsigned ? TazuSignedBodyHeader::contentSha256
                                                                  : TazuSignedBodyHeader::none);
    const bool encodeAndNormalize = *service != "Stowa";
    signingProperties.set(SigningPropertyKeys::useDoubleURIEncode, encodeAndNormalize);
    signingProperties.set(SigningPropertyKeys::shouldNormalizeURIPath, encodeAndNormalize);
}

namespace {

// Its tables are constant: one set of them serves every call, rather than sets and a map built for each.
const CustomSigningPropertiesSetter &customSigningProperties() {
    static const CustomSigningPropertiesSetter setter;
    return setter;
}

void writeSDKSigningRegion(Attributes &properties, const Context &context) {
    if (!properties.contains(SigningPropertyKeys::signingRegion)) {
        properties.set(SigningPropertyKeys::signingRegion, signingRegion(context));
    }
}

} // namespace

Attributes
TazuSDKHTTPAuth::SigV4AuthScheme::customizeSigningProperties(Attributes signingProperties, const Context &context) {
    sigv4properties::writeCommon(signingProperties, context, SigningAlgorithm::sigv4);
    writeSDKSigningRegion(signingProperties, context);
    sigv4properties::writeRemaining(signingProperties, context);
    signingProperties.set(SigningPropertyKeys::checksum, checksumString(context));
    signingProperties.set(SigningPropertyKeys::isChunkedEligibleStream, isChunkedEligibleStream(context));
    if (requestUnsignedBody) {
        signingProperties.set(SigningPropertyKeys::requestUnsignedBody, true);
    }
    customSigningProperties().setServiceSpecificSigningProperties(signingProperties, context);
    return signingProperties;
}

Attributes SigV4AAuthScheme::customizeSigningProperties(Attributes signingProperties, const Context &context) {
    sigv4properties::writeCommon(signingProperties, context, SigningAlgorithm::sigv4a);
    writeSDKSigningRegion(signingProperties, context);
    sigv4properties::writeRemaining(signingProperties, context);
    customSigningProperties().setServiceSpecificSigningProperties(signingProperties, context);
    return signingProperties;
}

} // namespace clientruntime
