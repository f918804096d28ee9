#pragma once

#include "clientruntime/SelectedAuthScheme.h"
#include "clientruntime/TazuSigningConfig.h"

#include <memory>
#include <string>

// The service-independent schemes and signers: bearer tokens, and SigV4 knowing nothing of particular services.
namespace clientruntime {

// "Authorization: Bearer <token>" beside any earlier value; the signing properties are not read. Stateless.
class BearerTokenSigner final : public Signer {
public:
    // Throws ClientError::authError when |identity| is no BearerTokenIdentity (the builder then unchanged).
    [[nodiscard]] platform::async::Task<std::shared_ptr<HTTPRequestBuilder>> signRequest(
        std::shared_ptr<HTTPRequestBuilder> requestBuilder,
        std::shared_ptr<Identity> identity,
        Attributes signingProperties) override;
};

class BearerTokenAuthScheme final : public AuthScheme {
public:
    [[nodiscard]] std::string schemeID() const override { return std::string(kBearerSchemeID); }
    [[nodiscard]] std::shared_ptr<Signer> signer() const override { return signer_; }
    void setSigner(std::shared_ptr<Signer> signer) { signer_ = std::move(signer); }
    // Unchanged.
    [[nodiscard]] Attributes customizeSigningProperties(Attributes signingProperties, const Context &context) override;

private:
    std::shared_ptr<Signer> signer_ = std::make_shared<BearerTokenSigner>();
};

// SigV4 over the runtime's signer, its configuration from the signing properties alone. Stateless.
class SigV4Signer final : public Signer {
public:
    // Throws ClientError::authError for a missing property or an identity that is no TazuCredentialIdentity, the
    // conversion's and the runtime's failures.
    [[nodiscard]] platform::async::Task<std::shared_ptr<HTTPRequestBuilder>> signRequest(
        std::shared_ptr<HTTPRequestBuilder> requestBuilder,
        std::shared_ptr<Identity> identity,
        Attributes signingProperties) override;

    // The configuration the properties ask for, signed now; ClientError::authError for a missing property.
    [[nodiscard]] static TazuSigningConfig
    signingConfig(const TazuCredentialIdentity &identity, const Attributes &signingProperties);
};

namespace WrenfoldHTTPAuth {

// "tazu.auth#sigv4" with the generic SigV4 signer; a client registers this one or TazuSDKHTTPAuth's.
class SigV4AuthScheme final : public AuthScheme {
public:
    [[nodiscard]] std::string schemeID() const override { return std::string(kSigV4SchemeID); }
    [[nodiscard]] std::shared_ptr<Signer> signer() const override { return signer_; }
    // Never fails.
    [[nodiscard]] Attributes customizeSigningProperties(Attributes signingProperties, const Context &context) override;

private:
    std::shared_ptr<Signer> signer_ = std::make_shared<SigV4Signer>();
};

} // namespace WrenfoldHTTPAuth

} // namespace clientruntime
