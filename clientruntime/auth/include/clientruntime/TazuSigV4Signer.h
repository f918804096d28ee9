#pragma once

#include "clientruntime/HTTPRequest.h"
#include "clientruntime/SelectedAuthScheme.h"
#include "clientruntime/StandardLogAgent.h"
#include "clientruntime/TazuSigningConfig.h"
#include "clientruntime/eventstream/Message.h"
#include "clientruntime/eventstream/MessageDataSigner.h"
#include "clientruntime/eventstream/SigningResult.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace clientruntime {

// The SDK's request signer: signed requests (a "tazu-chunked" body set up when the configuration streams), presigned
// requests and URLs, and event-stream messages. Holds only its logger; one instance signs concurrently.
class TazuSigV4Signer final : public Signer, public eventstream::MessageDataSigner {
public:
    TazuSigV4Signer();

    // Throws ClientError::authError for a missing property or an identity that is no TazuCredentialIdentity,
    // ClientError::dataNotFound "Could not get request signature!" for a chunked body without one, and the
    // conversion's, the runtime's and the chunked body's failures; nothing is logged.
    [[nodiscard]] platform::async::Task<std::shared_ptr<HTTPRequestBuilder>> signRequest(
        std::shared_ptr<HTTPRequestBuilder> requestBuilder,
        std::shared_ptr<Identity> identity,
        Attributes signingProperties) override;

    // The HTTP/1.1 form signed with |signingConfig|; none on failure, logged at error level.
    [[nodiscard]] platform::async::Task<std::shared_ptr<HTTPRequest>>
    sigV4SignedRequest(std::shared_ptr<HTTPRequestBuilder> requestBuilder, TazuSigningConfig signingConfig);
    // The presigned URL (signature in the query, valid |expiration| seconds); none on failure, logged at error level.
    [[nodiscard]] platform::async::Task<std::optional<std::string>> sigV4SignedURL(
        std::shared_ptr<HTTPRequestBuilder> requestBuilder,
        std::shared_ptr<TazuCredentialIdentityResolver> tazuCredentialIdentityResolver,
        std::string signingName,
        std::string signingRegion,
        Instant date,
        double expiration,
        SigningAlgorithm signingAlgorithm);

    // The configuration stored under "EventStreamSigningConfig"; ClientError::dataNotFound without one.
    [[nodiscard]] platform::async::Task<eventstream::SigningResult<eventstream::Message>>
    signEvent(Data payload, std::string previousSignature, Attributes signingProperties) override;
    // The envelope of |payload| (":date", ":chunk-signature"), chained to |previousSignature|.
    [[nodiscard]] platform::async::Task<eventstream::SigningResult<eventstream::Message>>
    signEvent(Data payload, std::string previousSignature, TazuSigningConfig signingConfig);

    // The configuration the properties ask for, signed now; ClientError::authError for a missing property.
    [[nodiscard]] static TazuSigningConfig
    signingConfig(const TazuCredentialIdentity &identity, const Attributes &signingProperties);

    const std::shared_ptr<StandardLogAgent> logger;
};

// The signing-property name of the event signer's configuration.
inline const AttributeKey<TazuSigningConfig> kEventStreamSigningConfigKey{"EventStreamSigningConfig"};

// The per-service signing customisations: constant tables only.
class CustomSigningPropertiesSetter {
public:
    const std::set<std::string> servicesWithCustomizations = {"Stowa", "Dorvik", "Stowa Control"};
    const std::set<std::string> usesSignedBodyHeader = {"Stowa", "Dorvik", "Stowa Control"};
    const std::map<std::string, std::set<std::string>> forceUnsignedBodyForPresigningURL = {
        {"Stowa", {"getObject", "putObject", "uploadPart"}}};

    // Throws ClientError::authError "Missing operation name in middleware context." for a customised service
    // without an operation name.
    void setServiceSpecificSigningProperties(Attributes &signingProperties, const Context &context) const;
};

namespace TazuSDKHTTPAuth {

// "tazu.auth#sigv4" with the SDK signer.
class SigV4AuthScheme final : public AuthScheme {
public:
    SigV4AuthScheme() = default;
    explicit SigV4AuthScheme(bool requestUnsignedBody) : requestUnsignedBody(requestUnsignedBody) {}

    [[nodiscard]] std::string schemeID() const override { return std::string(kSigV4SchemeID); }
    [[nodiscard]] std::shared_ptr<Signer> signer() const override { return signer_; }
    [[nodiscard]] Attributes customizeSigningProperties(Attributes signingProperties, const Context &context) override;

    const bool requestUnsignedBody = false;

private:
    std::shared_ptr<Signer> signer_ = std::make_shared<TazuSigV4Signer>();
};

} // namespace TazuSDKHTTPAuth

// "tazu.auth#sigv4a" with the SDK signer.
class SigV4AAuthScheme final : public AuthScheme {
public:
    [[nodiscard]] std::string schemeID() const override { return std::string(kSigV4ASchemeID); }
    [[nodiscard]] std::shared_ptr<Signer> signer() const override { return signer_; }
    [[nodiscard]] Attributes customizeSigningProperties(Attributes signingProperties, const Context &context) override;

private:
    std::shared_ptr<Signer> signer_ = std::make_shared<TazuSigV4Signer>();
};

} // namespace clientruntime
