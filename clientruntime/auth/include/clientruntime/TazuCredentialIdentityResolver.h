#pragma once

#include "clientruntime/Identity.h"
#include "clientruntime/TazuCredentialIdentity.h"

#include "runtimekit/CredentialsProviding.h"

#include <memory>
#include <optional>

namespace runtimekit {
class CredentialsProvider;
}

namespace clientruntime {

// A resolver of credential identities: getIdentity gives a std::shared_ptr<TazuCredentialIdentity>.
class TazuCredentialIdentityResolver : public IdentityResolver {};

// A credential resolver built over one common-runtime provider, which copies share; getIdentity asks the provider
// and converts its credentials, ignoring the properties (the provider's failure passes on unchanged).
class TazuCredentialIdentityResolvedByCRT : public TazuCredentialIdentityResolver {
public:
    [[nodiscard]] const std::shared_ptr<runtimekit::CredentialsProvider> &crtTazuCredentialIdentityResolver() const {
        return crtTazuCredentialIdentityResolver_;
    }

    [[nodiscard]] platform::async::Task<std::shared_ptr<Identity>>
    getIdentity(std::optional<Attributes> identityProperties) override;

protected:
    explicit TazuCredentialIdentityResolvedByCRT(std::shared_ptr<runtimekit::CredentialsProvider> provider)
        : crtTazuCredentialIdentityResolver_(std::move(provider)) {}

private:
    std::shared_ptr<runtimekit::CredentialsProvider> crtTazuCredentialIdentityResolver_;
};

// |resolver|'s own provider when it is built over one; otherwise a new provider around it (a new one at each call).
// Throws the runtime's failure to make one.
[[nodiscard]] std::shared_ptr<runtimekit::CredentialsProvider>
getCRTTazuCredentialIdentityResolver(const std::shared_ptr<TazuCredentialIdentityResolver> &resolver);

// The identity of |resolver| as a credential identity; ClientError::authError when it gives another kind.
[[nodiscard]] platform::async::Task<TazuCredentialIdentity>
resolveCredentialIdentity(std::shared_ptr<IdentityResolver> resolver, std::optional<Attributes> identityProperties);

// One identity, handed out as the runtime's static provider reports it: without expiration.
class StaticTazuCredentialIdentityResolver final : public TazuCredentialIdentityResolvedByCRT {
public:
    // Throws the runtime's failure (an empty access key or secret).
    explicit StaticTazuCredentialIdentityResolver(TazuCredentialIdentity credentials);

    [[nodiscard]] const TazuCredentialIdentity &credentials() const { return credentials_; }

private:
    TazuCredentialIdentity credentials_;
};

// Any credential resolver as a runtime provider, which the runtime asks through the adapter below (from its own
// threads, outside any operation).
class CustomTazuCredentialIdentityResolver final : public TazuCredentialIdentityResolvedByCRT {
public:
    explicit CustomTazuCredentialIdentityResolver(std::shared_ptr<TazuCredentialIdentityResolver> resolver);
};

// The runtime's view of a credential resolver: asks it with an empty property bag (present, not absent).
class TazuCredentialIdentityResolverCRTAdapter final : public runtimekit::CredentialsProviding {
public:
    explicit TazuCredentialIdentityResolverCRTAdapter(std::shared_ptr<TazuCredentialIdentityResolver> resolver)
        : tazuCredentialIdentityResolver(std::move(resolver)) {}

    [[nodiscard]] platform::async::Task<std::shared_ptr<runtimekit::Credentials>> getCredentials() override;

    const std::shared_ptr<TazuCredentialIdentityResolver> tazuCredentialIdentityResolver;
};

} // namespace clientruntime
