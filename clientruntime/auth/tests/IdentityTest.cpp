// Identities and their resolvers: the flow type and the resolver bag of an operation's context, the static and
// custom resolvers over the runtime's providers (the bridge both ways), and the static bearer resolver.
#include "clientruntime/BearerTokenIdentity.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/IdentityContextKeys.h"
#include "clientruntime/TazuCredentialIdentityResolver.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/Credentials.h"
#include "runtimekit/CredentialsProvider.h"

#include <tazu/auth/credentials.h>

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <vector>

namespace clientruntime::identitytest {
namespace {

using platform::async::syncWait;

// Follows identities from a resolver to the value a caller gets: resolvers go onto a context under
// a scheme id and come back as a bag, and resolving one yields an identity or a ClientError.
// Credentials also cross into the runtime's own provider and record types, so the tests check
// which fields survive that crossing and which object is handed out. A resolver that is not built
// on a provider records how it was asked, which makes the bridge's behaviour visible. The bag is
// keyed by scheme id and resolver type together, as the key built here shows.
AttributeKey<std::shared_ptr<IdentityResolver>> resolverKey(const std::string &schemeID) {
    return AttributeKey<std::shared_ptr<IdentityResolver>>(schemeID);
}

// A resolver of our own (not over a provider), recording how it was asked.
class CountingResolver final : public TazuCredentialIdentityResolver {
public:
    // The values differ from those of the static resolver, so a test can tell which source an
    // identity came from. has_value separates an absent bag from one that is present but empty.
    platform::async::Task<std::shared_ptr<Identity>> getIdentity(std::optional<Attributes> properties) override {
        ++calls;
        askedWithBag = properties.has_value();
        co_return std::make_shared<TazuCredentialIdentity>(
            "AKIDCUSTOM", "custom-secret", std::string("123456789012"), std::nullopt, std::string("custom-token"));
    }
    // Atomic, so that a call arriving on another thread can be counted and read without a data
    // race.
    std::atomic<int> calls{0};
    std::atomic<bool> askedWithBag{false};
};

TEST(IdentityContext, FlowTypeAndTheResolverBag) {
    ContextBuilder builder;
    EXPECT_EQ(getFlowType(*builder.build()), FlowType::NORMAL);
    withFlowType(builder, FlowType::PRESIGN_URL);
    EXPECT_EQ(getFlowType(*builder.build()), FlowType::PRESIGN_URL);

    // With nothing stored the result is nullopt and not an empty bag, and removing the resolvers
    // later brings back the same state.
    EXPECT_EQ(getIdentityResolvers(*builder.build()), std::nullopt);
    auto first = std::make_shared<StaticBearerTokenIdentityResolver>(BearerTokenIdentity("first"));
    auto second = std::make_shared<StaticBearerTokenIdentityResolver>(BearerTokenIdentity("second"));
    auto credentials = std::make_shared<CountingResolver>();
    withIdentityResolver(builder, first, "wrenfold.api#httpBearerAuth");
    withIdentityResolver(builder, credentials, "tazu.auth#sigv4");
    // A second resolver under the same id replaces the first, so three calls leave two entries and
    // the bearer id gives the second object.
    withIdentityResolver(builder, second, "wrenfold.api#httpBearerAuth");
    const std::optional<Attributes> bag = getIdentityResolvers(*builder.build());
    ASSERT_TRUE(bag);
    EXPECT_EQ(bag->size(), 2u);
    // value_or(nullptr) turns a missing key into a null pointer, which fails the comparison and
    // avoids reading an empty optional. The comparison is by address, so the very object stored
    // must come back.
    EXPECT_EQ(bag->get(resolverKey("wrenfold.api#httpBearerAuth")).value_or(nullptr), second);
    EXPECT_EQ(bag->get(resolverKey("tazu.auth#sigv4")).value_or(nullptr), credentials);

    removeIdentityResolvers(builder);
    EXPECT_EQ(getIdentityResolvers(*builder.build()), std::nullopt);
}

TEST(CredentialIdentityResolvers, StaticResolverHandsOutTheProvidersIdentityWithoutExpiration) {
    const Instant soon = Instant(std::chrono::duration<double>(2'000'000'000.0));
    auto resolver = std::make_shared<StaticTazuCredentialIdentityResolver>(TazuCredentialIdentity(
        "AKIDSTATIC", "static-secret", std::string("210987654321"), soon, std::string("static-token")));
    const TazuCredentialIdentity identity = syncWait(resolveCredentialIdentity(resolver, std::nullopt));
    EXPECT_EQ(identity.accessKey, "AKIDSTATIC");
    EXPECT_EQ(identity.secret, "static-secret");
    EXPECT_EQ(identity.sessionToken, "static-token");
    EXPECT_EQ(identity.accountID, "210987654321");
    // The resolved identity has passed through the provider and lost its expiration, while the
    // resolver's own copy still has it. Code that needs the expiry has to read it from
    // credentials().
    EXPECT_EQ(identity.expiration(), std::nullopt);
    EXPECT_EQ(resolver->credentials().expiration(), soon);

    // Its own provider, the very object, however often asked.
    EXPECT_EQ(getCRTTazuCredentialIdentityResolver(resolver), resolver->crtTazuCredentialIdentityResolver());
    // An empty access key is refused during construction, so the failure shows there and not at
    // the first resolve.
    EXPECT_THROW(StaticTazuCredentialIdentityResolver(TazuCredentialIdentity("", "secret")), platform::core::Error);
}

TEST(CredentialIdentityResolvers, AnyResolverBecomesAProviderThatAsksItWithAnEmptyBag) {
    auto custom = std::make_shared<CountingResolver>();
    // Held in a variable while the next line makes a second provider, so the two cannot happen to
    // share an address.
    auto provider = getCRTTazuCredentialIdentityResolver(custom);
    EXPECT_NE(provider, getCRTTazuCredentialIdentityResolver(custom)) << "a new provider at every call";

    auto wrapped = std::make_shared<CustomTazuCredentialIdentityResolver>(custom);
    // The request travels from the wrapper through its provider to the custom resolver. nullopt
    // goes in at the top, yet the custom resolver sees a bag.
    const TazuCredentialIdentity identity = syncWait(resolveCredentialIdentity(wrapped, std::nullopt));
    EXPECT_EQ(identity.accessKey, "AKIDCUSTOM");
    EXPECT_EQ(identity.secret, "custom-secret");
    EXPECT_EQ(identity.sessionToken, "custom-token");
    EXPECT_EQ(identity.accountID, "123456789012");
    // Making the providers and the wrapper asks nothing; the single call comes from resolving.
    EXPECT_EQ(custom->calls.load(), 1);
    EXPECT_TRUE(custom->askedWithBag.load()) << "asked with a present, empty bag";
}

TEST(CredentialIdentityResolvers, AResolverGivingAnotherKindIsRefused) {
    auto bearer = std::make_shared<StaticBearerTokenIdentityResolver>(BearerTokenIdentity("token"));
    try {
        (void)syncWait(resolveCredentialIdentity(bearer, std::nullopt));
        // Reached only when nothing was thrown, so a missing error fails the test.
        ADD_FAILURE() << "a bearer token is no credential identity";
    } catch (const ClientError &error) {
        EXPECT_EQ(error.errorCase(), ClientError::Case::authError);
    }
}

TEST(CredentialIdentityResolvers, RuntimeCredentialsWithoutAnAccessKeyAreRefused) {
    // Anonymous credentials hold neither an access key nor a secret: the access key is asked first.
    tazu_credentials *anonymous = tazu_credentials_new_anonymous(runtimekit::processAllocator());
    ASSERT_NE(anonymous, nullptr);
    const std::shared_ptr<runtimekit::Credentials> credentials = runtimekit::Credentials::makeFromC(anonymous);
    // Drops the reference that creating the credentials gave this test. The facade object is still
    // used below, so it must hold a reference of its own.
    tazu_credentials_release(anonymous);
    try {
        (void)TazuCredentialIdentity::fromCRT(*credentials);
        ADD_FAILURE() << "converted";
    } catch (const ClientError &error) {
        EXPECT_EQ(error.errorCase(), ClientError::Case::authError);
        EXPECT_EQ(error.message(), "Failed to get access key.");
    }
}

TEST(CredentialIdentityResolvers, RuntimeCredentialsFollowEachChangeOfTheIdentitysFields) {
    // One identity changed field by field between conversions on one thread, then back to where it started: each
    // record holds the fields the identity holds at its conversion.
    using Change = void (*)(TazuCredentialIdentity &);
    // The changes add up, because the identity is not reset between them. At "expiry" it holds
    // AKIDOTHER, other-secret, no session token, account 999999999999 and the new expiry.
    const std::vector<std::pair<const char *, Change>> changes = {
        {"unchanged", [](TazuCredentialIdentity &) {}},
        {"access key", [](TazuCredentialIdentity &id) { id.accessKey = "AKIDOTHER"; }},
        {"secret", [](TazuCredentialIdentity &id) { id.secret = "other-secret"; }},
        {"session token", [](TazuCredentialIdentity &id) { id.sessionToken = "other-token"; }},
        {"no session token", [](TazuCredentialIdentity &id) { id.sessionToken = std::nullopt; }},
        {"account", [](TazuCredentialIdentity &id) { id.accountID = "999999999999"; }},
        {"expiry", [](TazuCredentialIdentity &id) { id.expires = Instant(std::chrono::duration<double>(3e9)); }},
        {"all back",
         [](TazuCredentialIdentity &id) {
             // Assigning a whole new identity also clears the expiry set by the step before, which
             // restoring the named fields one by one could miss.
             id = TazuCredentialIdentity(
                 "AKIDFIRST", "first-secret", std::string("123456789012"), std::nullopt, std::string("first-token"));
         }},
    };
    TazuCredentialIdentity identity(
        "AKIDFIRST", "first-secret", std::string("123456789012"), std::nullopt, std::string("first-token"));
    for (const auto &[name, change] : changes) {
        change(identity);
        // Converts again after each change. A conversion that reused an earlier record without
        // comparing one of the fields would return a stale value, and the step changing that field
        // would fail.
        const std::shared_ptr<runtimekit::Credentials> record = identity.toCRT();
        EXPECT_EQ(record->getAccessKey(), identity.accessKey) << name;
        EXPECT_EQ(record->getSecret(), identity.secret) << name;
        EXPECT_EQ(record->getSessionToken(), identity.sessionToken) << name;
        EXPECT_EQ(record->getAccountId(), identity.accountID) << name;
        EXPECT_EQ(record->getExpiration(), identity.expires) << name;
    }
}

TEST(BearerTokenResolvers, StaticResolverGivesItsTokenUnchanged) {
    const Instant when = Instant(std::chrono::duration<double>(1'700'000'000.0));
    auto resolver = std::make_shared<StaticBearerTokenIdentityResolver>(BearerTokenIdentity("the-token", when));
    const BearerTokenIdentity token = syncWait(resolveBearerTokenIdentity(resolver, std::nullopt));
    EXPECT_EQ(token.token, "the-token");
    // Unlike a static credential identity, the token comes back with its expiration.
    EXPECT_EQ(token.expiration(), when);
}

} // namespace
} // namespace clientruntime::identitytest
