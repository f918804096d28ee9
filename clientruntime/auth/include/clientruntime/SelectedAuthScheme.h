#pragma once

#include "clientruntime/AttributeKey.h"
#include "clientruntime/Attributes.h"
#include "clientruntime/Context.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/Identity.h"
#include "clientruntime/IdentityContextKeys.h"
#include "clientruntime/SigningProperties.h"

#include "platform/async/Task.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Auth options, auth schemes and what they hand to a signer: the interfaces, the values that pass between the
// pipeline's steps, and the context entries they share.
namespace clientruntime {

// Signs a request in its builder with an identity and signing properties; the signed builder comes back. Not the
// runtime's runtimekit::Signer.
class Signer {
public:
    virtual ~Signer() = default;

    [[nodiscard]] virtual platform::async::Task<std::shared_ptr<HTTPRequestBuilder>> signRequest(
        std::shared_ptr<HTTPRequestBuilder> requestBuilder,
        std::shared_ptr<Identity> identity,
        Attributes signingProperties) = 0;
};

// The auth scheme chosen for one attempt. A value; the no-auth scheme has no identity, properties or signer.
struct SelectedAuthScheme {
    std::string schemeID;
    std::shared_ptr<Identity> identity;
    std::optional<Attributes> signingProperties;
    std::shared_ptr<Signer> signer;

    // A copy whose signing properties hold |value| under |key|; a scheme without signing properties gives a copy
    // without them, the value dropped. This scheme stays as it is.
    template <typename Value>
    [[nodiscard]] SelectedAuthScheme
    getCopyWithUpdatedSigningProperty(const AttributeKey<Value> &key, Value value) const {
        SelectedAuthScheme copy = *this;
        if (copy.signingProperties) {
            copy.signingProperties->set(key, std::move(value));
        }
        return copy;
    }
};

// The scheme identifiers.
inline constexpr std::string_view kNoAuthSchemeID = "wrenfold.api#noAuth";
inline constexpr std::string_view kSigV4SchemeID = "tazu.auth#sigv4";
inline constexpr std::string_view kSigV4ASchemeID = "tazu.auth#sigv4a";
inline constexpr std::string_view kBearerSchemeID = "wrenfold.api#httpBearerAuth";

// Where an auth scheme finds its identity resolver; a failure is thrown.
class IdentityResolverConfiguration {
public:
    virtual ~IdentityResolverConfiguration() = default;

    // Null when none serves |schemeID|.
    [[nodiscard]] virtual std::shared_ptr<IdentityResolver> getIdentityResolver(const std::string &schemeID) const = 0;
};

// The resolvers of an identity-resolver bag, each under its scheme's identifier.
class DefaultIdentityResolverConfiguration final : public IdentityResolverConfiguration {
public:
    explicit DefaultIdentityResolverConfiguration(Attributes identityResolvers)
        : identityResolvers(std::move(identityResolvers)) {}

    [[nodiscard]] std::shared_ptr<IdentityResolver> getIdentityResolver(const std::string &schemeID) const override {
        return identityResolvers.get(AttributeKey<std::shared_ptr<IdentityResolver>>(schemeID)).value_or(nullptr);
    }

    const Attributes identityResolvers;
};

// One way an operation may be authenticated, as an auth-scheme resolver offers it.
struct AuthOption {
    std::string schemeID;
    Attributes identityProperties;
    Attributes signingProperties;
};

// An auth scheme of a client's configuration: its identifier, its signer and its completion of an option's signing
// properties. Held by std::shared_ptr; any thread.
class AuthScheme {
public:
    virtual ~AuthScheme() = default;

    [[nodiscard]] virtual std::string schemeID() const = 0;
    [[nodiscard]] virtual std::shared_ptr<Signer> signer() const = 0;
    // The signing properties to sign with; a failure is thrown.
    [[nodiscard]] virtual Attributes
    customizeSigningProperties(Attributes signingProperties, const Context &context) = 0;

    // The configuration's resolver for this scheme's identifier; null when it has none.
    [[nodiscard]] std::shared_ptr<IdentityResolver>
    identityResolver(const IdentityResolverConfiguration &config) const {
        return config.getIdentityResolver(schemeID());
    }
};

// The parameters an auth-scheme resolver picks its options by.
class AuthSchemeResolverParameters {
public:
    virtual ~AuthSchemeResolverParameters() = default;

    [[nodiscard]] virtual std::string operation() const = 0;
};

// Picks an operation's auth options, in the service's order of preference; failures are thrown.
class AuthSchemeResolver {
public:
    virtual ~AuthSchemeResolver() = default;

    [[nodiscard]] virtual std::vector<AuthOption> resolveAuthScheme(const AuthSchemeResolverParameters &params) = 0;
    [[nodiscard]] virtual std::shared_ptr<AuthSchemeResolverParameters> constructParameters(const Context &context) = 0;
};

} // namespace clientruntime

#include "clientruntime/AuthContextKeys.h"
