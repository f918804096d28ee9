#pragma once

#include "clientruntime/AttributeKey.h"
#include "clientruntime/Attributes.h"
#include "clientruntime/Context.h"
#include "clientruntime/ContextBuilder.h"
#include "clientruntime/SelectedAuthScheme.h"
#include "clientruntime/SigningProperties.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The auth entries of an operation's Context: each read and written under the context's lock; writing none removes
// the entry. The bag of auth schemes holds a std::shared_ptr<AuthScheme> under each scheme id.
namespace clientruntime {

struct AuthContextKeys {
    static inline const AttributeKey<std::shared_ptr<AuthSchemeResolver>> authSchemeResolver{"AuthSchemeResolver"};
    static inline const AttributeKey<Attributes> authSchemes{"AuthSchemes"};
    static inline const AttributeKey<Attributes> identityResolvers{"IdentityResolvers"};
    static inline const AttributeKey<SelectedAuthScheme> selectedAuthScheme{"SelectedAuthScheme"};
    static inline const AttributeKey<SigningAlgorithm> signingAlgorithm{"SigningAlgorithmKey"};
    static inline const AttributeKey<std::string> requestSignature{"requestSignatureKey"};
    static inline const AttributeKey<double> estimatedSkew{"estimatedSkewKey"};
    static inline const AttributeKey<double> socketTimeout{"socketTimeoutKey"};
    static inline const AttributeKey<bool> isChunkedEligibleStream{"isChunkedEligibleStreamKey"};
};

[[nodiscard]] std::shared_ptr<AuthSchemeResolver> getAuthSchemeResolver(const Context &context);
[[nodiscard]] std::optional<Attributes> getAuthSchemes(const Context &context);
[[nodiscard]] std::optional<SelectedAuthScheme> selectedAuthScheme(const Context &context);
void setSelectedAuthScheme(Context &context, std::optional<SelectedAuthScheme> scheme);
[[nodiscard]] std::optional<SigningAlgorithm> signingAlgorithm(const Context &context);
void setSigningAlgorithm(Context &context, std::optional<SigningAlgorithm> algorithm);
// The empty text when none is stored.
[[nodiscard]] std::string requestSignature(const Context &context);
void setRequestSignature(Context &context, std::string signature);
// Seconds by which the server's clock is ahead of ours.
[[nodiscard]] std::optional<double> estimatedSkew(const Context &context);
void setEstimatedSkew(Context &context, std::optional<double> seconds);
[[nodiscard]] std::optional<double> socketTimeout(const Context &context);
void setSocketTimeout(Context &context, std::optional<double> seconds);
[[nodiscard]] std::optional<bool> isChunkedEligibleStream(const Context &context);
void setIsChunkedEligibleStream(Context &context, std::optional<bool> value);
// The account of the selected scheme's credential identity; none without a scheme, an identity, a credential
// identity or an account id.
[[nodiscard]] std::optional<std::string> resolvedAccountID(const Context &context);

// The builder steps; each answers |builder|.
ContextBuilder &withSocketTimeout(ContextBuilder &builder, double value);
ContextBuilder &withAuthSchemeResolver(ContextBuilder &builder, std::shared_ptr<AuthSchemeResolver> value);
// Each scheme under its id, the later of one id winning; an empty list writes nothing.
ContextBuilder &withAuthSchemes(ContextBuilder &builder, const std::vector<std::shared_ptr<AuthScheme>> &value);
ContextBuilder &withAuthScheme(ContextBuilder &builder, std::shared_ptr<AuthScheme> value);
ContextBuilder &withSelectedAuthScheme(ContextBuilder &builder, SelectedAuthScheme value);
ContextBuilder &withSigningAlgorithm(ContextBuilder &builder, SigningAlgorithm value);
ContextBuilder &withRequestSignature(ContextBuilder &builder, std::string value);

} // namespace clientruntime
