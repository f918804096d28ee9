/*
 * Converts credentials between the client's identity values and the runtime's records, and lets
 * resolvers of either side serve the other. A provider of the runtime is wrapped as a resolver
 * that converts what it fetches; a caller's own resolver is wrapped by an adapter that the runtime
 * can ask as a provider. The remaining functions keep the flow type and the resolvers in a
 * context, the resolvers in one bag keyed by scheme ID.
 */
#include "clientruntime/TazuCredentialIdentityResolver.h"

#include "clientruntime/BearerTokenIdentity.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/IdentityContextKeys.h"

#include "runtimekit/Credentials.h"
#include "runtimekit/CredentialsProvider.h"

#include <utility>

namespace clientruntime {

// Only the access key and the secret are required. Account ID, expiration and session token are
// passed on as they come, absent or not.
TazuCredentialIdentity TazuCredentialIdentity::fromCRT(const runtimekit::Credentials &crtTazuCredentialIdentity) {
    std::optional<std::string> accessKey = crtTazuCredentialIdentity.getAccessKey();
    if (!accessKey) {
        throw ClientError::authError("Failed to get access key.");
    }
    std::optional<std::string> secret = crtTazuCredentialIdentity.getSecret();
    if (!secret) {
        throw ClientError::authError("Failed to get secret.");
    }
    return TazuCredentialIdentity(
        std::move(*accessKey),
        std::move(*secret),
        crtTazuCredentialIdentity.getAccountId(),
        crtTazuCredentialIdentity.getExpiration(),
        crtTazuCredentialIdentity.getSessionToken());
}

namespace {

// The runtime's credentials last made on this thread, with the fields they were made of. An identity is a value that
// callers share across threads, so the fields are compared (not its address): records of equal fields are equal, and
// the runtime's record never changes once made.
struct MadeCredentials {
    std::string accessKey;
    std::string secret;
    std::optional<std::string> accountID;
    std::optional<std::string> sessionToken;
    std::optional<Instant> expires;
    // Null until the first toCRT on the thread, which is how an unused record is told from a
    // match.
    std::shared_ptr<runtimekit::Credentials> made;
};

} // namespace

// One record is remembered per thread, so no lock is needed. Resolving identities A, A, B, A on
// one thread makes three records: the second A is a hit, and B pushes A out.
std::shared_ptr<runtimekit::Credentials> TazuCredentialIdentity::toCRT() const {
    thread_local MadeCredentials last;
    if (last.made && last.accessKey == accessKey && last.secret == secret && last.sessionToken == sessionToken &&
        last.accountID == accountID && last.expires == expires) {
        return last.made;
    }
    // The session token comes before the account ID here but after it in MadeCredentials below.
    // Both are optional strings, so a mix-up would compile.
    auto made = std::make_shared<runtimekit::Credentials>(accessKey, secret, sessionToken, accountID, expires);
    last = MadeCredentials{accessKey, secret, accountID, sessionToken, expires, made};
    return made;
}

platform::async::Task<std::shared_ptr<Identity>>
TazuCredentialIdentityResolvedByCRT::getIdentity(std::optional<Attributes> /*identityProperties*/) {
    // A copy of the pointer in the coroutine's frame keeps the provider alive while the fetch is
    // suspended, even if this resolver goes away.
    const std::shared_ptr<runtimekit::CredentialsProvider> provider = crtTazuCredentialIdentityResolver_;
    platform::async::Task<std::shared_ptr<runtimekit::Credentials>> fetching = provider->getCredentials();
    const std::shared_ptr<runtimekit::Credentials> credentials = co_await std::move(fetching);
    co_return std::make_shared<TazuCredentialIdentity>(TazuCredentialIdentity::fromCRT(*credentials));
}

std::shared_ptr<runtimekit::CredentialsProvider>
getCRTTazuCredentialIdentityResolver(const std::shared_ptr<TazuCredentialIdentityResolver> &resolver) {
    // A resolver already backed by a provider hands that one out, which spares a trip through the
    // adapter and two conversions for each fetch.
    if (const auto *byCRT = dynamic_cast<const TazuCredentialIdentityResolvedByCRT *>(resolver.get())) {
        return byCRT->crtTazuCredentialIdentityResolver();
    }
    // The wrapper is a temporary, but the returned pointer keeps the provider alive after it. Each
    // call for such a resolver makes a new provider.
    return CustomTazuCredentialIdentityResolver(resolver).crtTazuCredentialIdentityResolver();
}

// The resolver is taken by value so that the frame owns it across the await. A null identity fails
// the cast like one of the wrong type, and both give the auth error.
platform::async::Task<TazuCredentialIdentity>
resolveCredentialIdentity(std::shared_ptr<IdentityResolver> resolver, std::optional<Attributes> identityProperties) {
    platform::async::Task<std::shared_ptr<Identity>> resolving = resolver->getIdentity(std::move(identityProperties));
    const std::shared_ptr<Identity> identity = co_await std::move(resolving);
    const auto *credentials = dynamic_cast<const TazuCredentialIdentity *>(identity.get());
    if (credentials == nullptr) {
        throw ClientError::authError("Identity resolver did not give a credential identity.");
    }
    co_return *credentials;
}

platform::async::Task<BearerTokenIdentity>
resolveBearerTokenIdentity(std::shared_ptr<IdentityResolver> resolver, std::optional<Attributes> identityProperties) {
    platform::async::Task<std::shared_ptr<Identity>> resolving = resolver->getIdentity(std::move(identityProperties));
    const std::shared_ptr<Identity> identity = co_await std::move(resolving);
    const auto *token = dynamic_cast<const BearerTokenIdentity *>(identity.get());
    if (token == nullptr) {
        throw ClientError::authError("Identity resolver did not give a bearer token identity.");
    }
    co_return *token;
}

// The base is initialised before credentials_, so the provider's source reads the parameter while
// it is still whole; only then is it moved from.
StaticTazuCredentialIdentityResolver::StaticTazuCredentialIdentityResolver(TazuCredentialIdentity credentials)
    : TazuCredentialIdentityResolvedByCRT(
          runtimekit::CredentialsProvider::make(runtimekit::CredentialsProvider::Source::staticSource(
              credentials.accessKey, credentials.secret, credentials.sessionToken, credentials.accountID))),
      credentials_(std::move(credentials)) {}

CustomTazuCredentialIdentityResolver::CustomTazuCredentialIdentityResolver(
    std::shared_ptr<TazuCredentialIdentityResolver> resolver)
    : TazuCredentialIdentityResolvedByCRT(runtimekit::CredentialsProvider::make(
          std::make_shared<TazuCredentialIdentityResolverCRTAdapter>(std::move(resolver)))) {}

platform::async::Task<std::shared_ptr<runtimekit::Credentials>>
TazuCredentialIdentityResolverCRTAdapter::getCredentials() {
    // The runtime's call brings no properties, so the wrapped resolver is given an empty bag.
    platform::async::Task<TazuCredentialIdentity> resolving =
        resolveCredentialIdentity(tazuCredentialIdentityResolver, Attributes());
    const TazuCredentialIdentity identity = co_await std::move(resolving);
    // Uses the record of whichever thread the coroutine resumed on; an unchanged identity there
    // gives back the same runtime object.
    co_return identity.toCRT();
}

platform::async::Task<std::shared_ptr<Identity>>
StaticBearerTokenIdentityResolver::getIdentity(std::optional<Attributes> /*identityProperties*/) {
    co_return std::make_shared<BearerTokenIdentity>(token_);
}

// A context that names no flow counts as NORMAL, which writeRemaining signs by headers.
FlowType getFlowType(const Context &context) {
    return context.get(IdentityContextKeys::flowType).value_or(FlowType::NORMAL);
}

ContextBuilder &withFlowType(ContextBuilder &builder, FlowType value) {
    return builder.with(IdentityContextKeys::flowType, value);
}

std::optional<Attributes> getIdentityResolvers(const Context &context) {
    return context.get(IdentityContextKeys::identityResolvers);
}

ContextBuilder &
withIdentityResolver(ContextBuilder &builder, std::shared_ptr<IdentityResolver> value, const std::string &schemeID) {
    // The pair only views schemeID, which is enough: withIdentityResolvers copies the text into
    // its key before this call returns.
    return withIdentityResolvers(builder, {{std::move(value), schemeID}});
}

ContextBuilder &withIdentityResolvers(
    ContextBuilder &builder,
    std::initializer_list<std::pair<std::shared_ptr<IdentityResolver>, std::string_view>> values) {
    // The bag copied and stored once for them all, not once a resolver.
    Attributes resolvers = builder.attributes.get(IdentityContextKeys::identityResolvers).value_or(Attributes());
    // Resolvers already stored for other schemes stay. For a scheme given twice, the later pair
    // wins.
    for (const auto &[resolver, schemeID] : values) {
        resolvers.set(AttributeKey<std::shared_ptr<IdentityResolver>>(std::string(schemeID)), resolver);
    }
    return builder.with(IdentityContextKeys::identityResolvers, std::move(resolvers));
}

// Drops the whole bag, so the resolvers of all schemes go at once.
ContextBuilder &removeIdentityResolvers(ContextBuilder &builder) {
    builder.attributes.remove(IdentityContextKeys::identityResolvers);
    return builder;
}

} // namespace clientruntime
