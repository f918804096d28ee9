#include "clientruntime/TazuMessageSigner.h"

#include "clientruntime/AuthContextKeys.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/IdentityContextKeys.h"
#include "clientruntime/TazuCredentialIdentityResolver.h"
#include "clientruntime/TazuSigV4Signer.h"
#include "clientruntime/eventstream/DefaultMessageEncoder.h"
#include "clientruntime/eventstream/EventStreamContextKeys.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace clientruntime {

TazuMessageSigner::TazuMessageSigner(
    std::shared_ptr<eventstream::MessageEncoder> encoder,
    SignerFunction signer,
    SigningConfigFunction signingConfig,
    RequestSignatureFunction requestSignature)
    : encoder_(std::move(encoder)), signer_(std::move(signer)), signingConfig_(std::move(signingConfig)),
      requestSignature_(std::move(requestSignature)) {}

platform::async::Task<eventstream::SigningResult<eventstream::Message>> TazuMessageSigner::signPayload(Data payload) {
    platform::async::Task<TazuSigningConfig> configuring = signingConfig_();
    TazuSigningConfig config = co_await std::move(configuring);
    platform::async::Task<std::shared_ptr<eventstream::MessageDataSigner>> finding = signer_();
    const std::shared_ptr<eventstream::MessageDataSigner> signer = co_await std::move(finding);
    Attributes properties;
    properties.set(kEventStreamSigningConfigKey, std::move(config));
    if (!previousSignature_) {
        previousSignature_ = requestSignature_();
    }
    platform::async::Task<eventstream::SigningResult<eventstream::Message>> signing =
        signer->signEvent(std::move(payload), *previousSignature_, std::move(properties));
    co_return co_await std::move(signing);
}

platform::async::Task<eventstream::Message> TazuMessageSigner::sign(eventstream::Message message) {
    Data encoded = encoder_->encode(message);
    platform::async::Task<eventstream::SigningResult<eventstream::Message>> signing = signPayload(std::move(encoded));
    eventstream::SigningResult<eventstream::Message> result = co_await std::move(signing);
    previousSignature_ = std::move(result.signature);
    co_return std::move(result.output);
}

platform::async::Task<eventstream::Message> TazuMessageSigner::signEmpty() {
    platform::async::Task<eventstream::SigningResult<eventstream::Message>> signing = signPayload(Data());
    eventstream::SigningResult<eventstream::Message> result = co_await std::move(signing);
    co_return std::move(result.output);
}

std::shared_ptr<eventstream::MessageDataSigner> fetchMessageDataSigner(const Context &context) {
    const std::optional<SelectedAuthScheme> scheme = selectedAuthScheme(context);
    if (!scheme) {
        throw ClientError::authError(
            "Signer for event stream could not be loaded because auth scheme was not configured.");
    }
    if (!scheme->signer) {
        throw ClientError::authError("Signer was not configured for the selected auth scheme.");
    }
    auto dataSigner = std::dynamic_pointer_cast<eventstream::MessageDataSigner>(scheme->signer);
    if (!dataSigner) {
        throw ClientError::authError("Signer is not a message data signer.");
    }
    return dataSigner;
}

platform::async::Task<TazuSigningConfig> makeEventStreamSigningConfig(std::shared_ptr<Context> context, Instant date) {
    std::shared_ptr<Identity> identity;
    if (std::optional<Attributes> resolvers = getIdentityResolvers(*context)) {
        const std::shared_ptr<IdentityResolver> resolver =
            resolvers->get(AttributeKey<std::shared_ptr<IdentityResolver>>(std::string(kSigV4SchemeID)))
                .value_or(nullptr);
        if (resolver) {
            platform::async::Task<std::shared_ptr<Identity>> resolving = resolver->getIdentity(Attributes());
            identity = co_await std::move(resolving);
        }
    }
    const auto *credentials = dynamic_cast<const TazuCredentialIdentity *>(identity.get());
    if (credentials == nullptr) {
        throw ClientError::authError("Failed to retrieve Tazu credentials for signing event stream messages.");
    }
    std::optional<std::string> name = signingName(*context);
    if (!name) {
        throw ClientError::authError(
            "Signing name must not be nil, it must be set by the middleware during the request");
    }
    std::optional<std::string> region = signingRegion(*context);
    if (!region) {
        region = getRegion(*context);
    }
    if (!region) {
        throw ClientError::authError(
            "Signing region must not be nil, it must be set by the middleware during the request");
    }
    TazuSigningConfig config;
    config.credentials = *credentials;
    config.expiration = 0;
    config.signedBodyHeader = TazuSignedBodyHeader::none;
    config.signedBodyValue = TazuSignedBodyValue::Kind::empty;
    config.flags = SigningFlags{false, false, false};
    config.date = date;
    config.service = std::move(*name);
    config.region = std::move(*region);
    config.signatureType = TazuSignatureType::requestEvent;
    config.signingAlgorithm = SigningAlgorithm::sigv4;
    co_return config;
}

namespace {

platform::async::Task<std::shared_ptr<eventstream::MessageDataSigner>> dataSignerOf(std::shared_ptr<Context> context) {
    co_return fetchMessageDataSigner(*context);
}

platform::async::Task<TazuSigningConfig> configAtThisSecond(std::shared_ptr<Context> context) {
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    platform::async::Task<TazuSigningConfig> making =
        makeEventStreamSigningConfig(std::move(context), Instant(std::chrono::duration<double>(std::floor(now))));
    co_return co_await std::move(making);
}

} // namespace

void setupBidirectionalStreaming(const std::shared_ptr<Context> &context) {
    // The context holds the signer: the signer's functions hold the context weakly, so that neither keeps the
    // other alive once the operation is done.
    const std::weak_ptr<Context> weak = context;
    auto held = [weak] {
        std::shared_ptr<Context> strong = weak.lock();
        if (!strong) {
            throw ClientError::dataNotFound("The operation's context is gone.");
        }
        return strong;
    };
    auto signer = std::make_shared<TazuMessageSigner>(
        std::make_shared<eventstream::DefaultMessageEncoder>(),
        [held] { return dataSignerOf(held()); },
        [held] { return configAtThisSecond(held()); },
        [weak] {
            const std::shared_ptr<Context> strong = weak.lock();
            return strong ? requestSignature(*strong) : std::string();
        });
    eventstream::setMessageEncoder(*context, std::make_shared<eventstream::DefaultMessageEncoder>());
    eventstream::setMessageSigner(*context, std::move(signer));
    setIsBidirectionalStreamingEnabled(*context, true);
}

Data bytesOfHexSignature(std::string_view text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    Data bytes;
    for (std::size_t at = 0; at < text.size(); at += 2) {
        const std::string_view piece = text.substr(at, 2);
        int value = 0;
        for (char c : piece) {
            const int d = digit(c);
            if (d < 0) {
                return bytes;
            }
            value = value * 16 + d;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

} // namespace clientruntime
