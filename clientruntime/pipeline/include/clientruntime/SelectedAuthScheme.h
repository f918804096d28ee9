#pragma once

#include "clientruntime/AttributeKey.h"
#include "clientruntime/Attributes.h"
#include "clientruntime/Context.h"
#include "clientruntime/HTTPRequestBuilder.h"

#include "platform/async/Task.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The least of identities, auth schemes and signers that the pipeline's steps need, until the auth module brings
// the real ones: the interfaces, the values that pass between the steps and the context entries they share.
namespace clientruntime {

// What an identity resolver resolves and a signer signs with (credentials, a token). Held by std::shared_ptr; any
// thread. The pipeline only passes it on.
class Identity {
public:
    virtual ~Identity() = default;
};

// Signs a request in its builder with an identity and the scheme's signing properties. A signer reads the signing
// property "SignedBodyValue" as the body hash to sign.
class Signer {
public:
    virtual ~Signer() = default;

    [[nodiscard]] virtual platform::async::Task<std::shared_ptr<HTTPRequestBuilder>> signRequest(
        std::shared_ptr<HTTPRequestBuilder> requestBuilder,
        std::shared_ptr<Identity> identity,
        Attributes signingProperties) = 0;
};

// The auth scheme chosen for one attempt: its identifier, the identity resolved for it, its signing properties and
// its signer. A value; the no-auth scheme has none of the three.
struct SelectedAuthScheme {
    std::string schemeID;
    std::shared_ptr<Identity> identity;
    std::optional<Attributes> signingProperties;
    std::shared_ptr<Signer> signer;

    // A copy whose signing properties hold |value| under |key|; a scheme without signing properties gives a copy
    // without them, the value dropped.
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

// The scheme identifier of operations that are sent unsigned.
inline constexpr std::string_view kNoAuthSchemeID = "wrenfold.api#noAuth";

// Resolves the identity an auth scheme signs with.
class IdentityResolver {
public:
    virtual ~IdentityResolver() = default;

    [[nodiscard]] virtual platform::async::Task<std::shared_ptr<Identity>>
    getIdentity(Attributes identityProperties) = 0;
};

// The identity resolver of bearer-token auth, which resolves a token identity.
class BearerTokenIdentityResolver : public IdentityResolver {};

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
        : identityResolvers_(std::move(identityResolvers)) {}

    [[nodiscard]] std::shared_ptr<IdentityResolver> getIdentityResolver(const std::string &schemeID) const override {
        return identityResolvers_.get(AttributeKey<std::shared_ptr<IdentityResolver>>(schemeID)).value_or(nullptr);
    }

private:
    Attributes identityResolvers_;
};

// One way an operation may be authenticated, as an auth-scheme resolver offers it.
struct AuthOption {
    std::string schemeID;
    Attributes identityProperties;
    Attributes signingProperties;
};

// An auth scheme of a client's configuration: its identifier, its signer and its adjustment of an option's signing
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

    [[nodiscard]] virtual std::shared_ptr<AuthSchemeResolverParameters> constructParameters(const Context &context) = 0;
    [[nodiscard]] virtual std::vector<AuthOption> resolveAuthScheme(const AuthSchemeResolverParameters &params) = 0;
};

enum class SigningAlgorithm { sigv4, sigv4a };

// "sigv4", "sigv4a".
[[nodiscard]] constexpr std::string_view rawValue(SigningAlgorithm algorithm) {
    return algorithm == SigningAlgorithm::sigv4 ? "sigv4" : "sigv4a";
}
// Exact; any other text gives none.
[[nodiscard]] constexpr std::optional<SigningAlgorithm> signingAlgorithmFromRawValue(std::string_view raw) {
    for (SigningAlgorithm algorithm : {SigningAlgorithm::sigv4, SigningAlgorithm::sigv4a}) {
        if (rawValue(algorithm) == raw) {
            return algorithm;
        }
    }
    return std::nullopt;
}

struct SigningPropertyKeys {
    static inline const AttributeKey<std::string> signingName{"SigningName"};
    // The body hash a signer signs.
    static inline const AttributeKey<std::string> signedBodyValue{"SignedBodyValue"};
};

// The entries of an operation's Context that the auth steps share. The bags of auth schemes and identity resolvers
// hold a std::shared_ptr<AuthScheme> or std::shared_ptr<IdentityResolver> under each scheme's identifier.
struct AuthContextKeys {
    static inline const AttributeKey<std::shared_ptr<AuthSchemeResolver>> authSchemeResolver{"AuthSchemeResolver"};
    static inline const AttributeKey<Attributes> authSchemes{"AuthSchemes"};
    static inline const AttributeKey<Attributes> identityResolvers{"IdentityResolvers"};
    static inline const AttributeKey<SelectedAuthScheme> selectedAuthScheme{"SelectedAuthScheme"};
    static inline const AttributeKey<SigningAlgorithm> signingAlgorithm{"SigningAlgorithmKey"};
    static inline const AttributeKey<std::string> requestSignature{"requestSignatureKey"};
    static inline const AttributeKey<double> estimatedSkew{"estimatedSkewKey"};
};

[[nodiscard]] inline std::shared_ptr<AuthSchemeResolver> getAuthSchemeResolver(const Context &context) {
    return context.get(AuthContextKeys::authSchemeResolver).value_or(nullptr);
}
[[nodiscard]] inline std::optional<Attributes> getAuthSchemes(const Context &context) {
    return context.get(AuthContextKeys::authSchemes);
}
[[nodiscard]] inline std::optional<Attributes> getIdentityResolvers(const Context &context) {
    return context.get(AuthContextKeys::identityResolvers);
}
[[nodiscard]] inline std::optional<SelectedAuthScheme> selectedAuthScheme(const Context &context) {
    return context.get(AuthContextKeys::selectedAuthScheme);
}
// No scheme removes the entry.
inline void setSelectedAuthScheme(Context &context, std::optional<SelectedAuthScheme> scheme) {
    context.set(AuthContextKeys::selectedAuthScheme, std::move(scheme));
}
// No algorithm removes the entry.
inline void setSigningAlgorithm(Context &context, std::optional<SigningAlgorithm> algorithm) {
    context.set(AuthContextKeys::signingAlgorithm, algorithm);
}
[[nodiscard]] inline std::optional<std::string> requestSignature(const Context &context) {
    return context.get(AuthContextKeys::requestSignature);
}
inline void setRequestSignature(Context &context, std::string signature) {
    context.set(AuthContextKeys::requestSignature, std::move(signature));
}
// Seconds by which the server's clock is ahead of ours.
[[nodiscard]] inline std::optional<double> estimatedSkew(const Context &context) {
    return context.get(AuthContextKeys::estimatedSkew);
}
inline void setEstimatedSkew(Context &context, std::optional<double> seconds) {
    context.set(AuthContextKeys::estimatedSkew, seconds);
}

} // namespace clientruntime
