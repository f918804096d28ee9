#include "clientruntime/AuthContextKeys.h"

#include "clientruntime/TazuCredentialIdentity.h"

#include <utility>

namespace clientruntime {

std::shared_ptr<AuthSchemeResolver> getAuthSchemeResolver(const Context &context) {
    return context.get(AuthContextKeys::authSchemeResolver).value_or(nullptr);
}
std::optional<Attributes> getAuthSchemes(const Context &context) {
    return context.get(AuthContextKeys::authSchemes);
}
std::optional<SelectedAuthScheme> selectedAuthScheme(const Context &context) {
    return context.get(AuthContextKeys::selectedAuthScheme);
}
void setSelectedAuthScheme(Context &context, std::optional<SelectedAuthScheme> scheme) {
    context.set(AuthContextKeys::selectedAuthScheme, std::move(scheme));
}
std::optional<SigningAlgorithm> signingAlgorithm(const Context &context) {
    return context.get(AuthContextKeys::signingAlgorithm);
}
void setSigningAlgorithm(Context &context, std::optional<SigningAlgorithm> algorithm) {
    context.set(AuthContextKeys::signingAlgorithm, algorithm);
}
std::string requestSignature(const Context &context) {
    return context.get(AuthContextKeys::requestSignature).value_or("");
}
void setRequestSignature(Context &context, std::string signature) {
    context.set(AuthContextKeys::requestSignature, std::move(signature));
}
std::optional<double> estimatedSkew(const Context &context) {
    return context.get(AuthContextKeys::estimatedSkew);
}
void setEstimatedSkew(Context &context, std::optional<double> seconds) {
    context.set(AuthContextKeys::estimatedSkew, seconds);
}
std::optional<double> socketTimeout(const Context &context) {
    return context.get(AuthContextKeys::socketTimeout);
}
void setSocketTimeout(Context &context, std::optional<double> seconds) {
    context.set(AuthContextKeys::socketTimeout, seconds);
}
std::optional<bool> isChunkedEligibleStream(const Context &context) {
    return context.get(AuthContextKeys::isChunkedEligibleStream);
}
void setIsChunkedEligibleStream(Context &context, std::optional<bool> value) {
    context.set(AuthContextKeys::isChunkedEligibleStream, value);
}

std::optional<std::string> resolvedAccountID(const Context &context) {
    const std::optional<SelectedAuthScheme> scheme = selectedAuthScheme(context);
    if (!scheme) {
        return std::nullopt;
    }
    const auto *credentials = dynamic_cast<const TazuCredentialIdentity *>(scheme->identity.get());
    return credentials != nullptr ? credentials->accountID : std::nullopt;
}

ContextBuilder &withSocketTimeout(ContextBuilder &builder, double value) {
    return builder.with(AuthContextKeys::socketTimeout, value);
}
ContextBuilder &withAuthSchemeResolver(ContextBuilder &builder, std::shared_ptr<AuthSchemeResolver> value) {
    builder.attributes.set(AuthContextKeys::authSchemeResolver, value ? std::optional(std::move(value)) : std::nullopt);
    return builder;
}
ContextBuilder &withAuthSchemes(ContextBuilder &builder, const std::vector<std::shared_ptr<AuthScheme>> &value) {
    if (value.empty()) {
        return builder;
    }
    // The bag copied and stored once for them all, not once a scheme.
    Attributes schemes = builder.attributes.get(AuthContextKeys::authSchemes).value_or(Attributes());
    for (const std::shared_ptr<AuthScheme> &scheme : value) {
        schemes.set(AttributeKey<std::shared_ptr<AuthScheme>>(scheme->schemeID()), scheme);
    }
    return builder.with(AuthContextKeys::authSchemes, std::move(schemes));
}
ContextBuilder &withAuthScheme(ContextBuilder &builder, std::shared_ptr<AuthScheme> value) {
    Attributes schemes = builder.attributes.get(AuthContextKeys::authSchemes).value_or(Attributes());
    const std::string id = value->schemeID();
    schemes.set(AttributeKey<std::shared_ptr<AuthScheme>>(id), std::move(value));
    return builder.with(AuthContextKeys::authSchemes, std::move(schemes));
}
ContextBuilder &withSelectedAuthScheme(ContextBuilder &builder, SelectedAuthScheme value) {
    return builder.with(AuthContextKeys::selectedAuthScheme, std::move(value));
}
ContextBuilder &withSigningAlgorithm(ContextBuilder &builder, SigningAlgorithm value) {
    return builder.with(AuthContextKeys::signingAlgorithm, value);
}
ContextBuilder &withRequestSignature(ContextBuilder &builder, std::string value) {
    return builder.with(AuthContextKeys::requestSignature, std::move(value));
}

} // namespace clientruntime
