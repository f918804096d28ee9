// The client against the simulator's identity pool over loopback TLS, on each of the two engines, trusting only the
// simulator's CA: the unsigned identity and credential calls, a signed listing the simulator's signature check
// accepts, a wrong secret refused, a 503 retried, the configured endpoint of a profile taken or skipped, and each
// family of the other operations once: pools, roles and principal tags, resource tags, developer identities,
// identity records.

#include "clients/identitypool/Errors.h"
#include "clients/identitypool/OstrelIdentityClient.h"

#include "support/Clients.h"
#include "support/Probes.h"
#include "support/clean_environment.h"

#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "clientruntime/CRTClientEngine.h"
#include "clientruntime/CRTClientTLSOptions.h"
#include "clientruntime/ClientConfigDefaultsProvider.h"
#include "clientruntime/TazuCredentialIdentity.h"
#include "clientruntime/URLSessionHTTPClient.h"
#include "clientruntime/URLSessionTLSOptions.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/testing/Simulator.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace clients::identitypool::simulatortest {
namespace {

using namespace clients::identitypool::testing;
using Home = runtimekit::testsupport::CleanEnvironment;
using platform::async::syncWait;
using platform::foundation::Value;
using testsupport::Simulator;

// The signer the simulator expects unless told otherwise.
const char *const kAccessKey = "AKIDQVSIMPOOL0000001";
// Signs the requests by default and is also one of the strings expectNoSecretLogged searches for.
const char *const kSecret = "qv-sim-pool-secret-access-key-0000000001";
// Sent as a login token and searched for in the log by substring, so it must not resemble ordinary
// log text.
const char *const kLogin = "login-token-5e1d-not-for-logs";

Simulator &sim() {
    return Simulator::shared();
}

// The URL-session engine finds its anchors in the main bundle: the simulator's CA as "simca.der", made once.
const std::string &bundleWithTheSimulatorsCA() {
    // Declared before name, whose initialiser writes into it. Being static, the folder stays in
    // place for the rest of the run, as the main bundle keeps pointing at its path.
    static testsupport::TempFolder folder;
    static const std::string name = [] {
        // Needs the openssl command on the path. Its output is discarded, so the exit status
        // checked next is the only sign of a failed conversion.
        const std::string command = "openssl x509 -in '" + sim().caFile().string() + "' -outform der -out '" +
                                    (folder.path() / "simca.der").string() + "' >/dev/null 2>&1";
        // A fatal ASSERT cannot be used in a lambda that returns a value. After a failure the name
        // is still returned and never computed again, so only the first test to get here reports
        // the cause.
        EXPECT_EQ(std::system(command.c_str()), 0);
        // Replaces the main bundle for the whole process; nothing here puts the earlier one back.
        platform::foundation::Bundle::setMain(
            std::make_shared<platform::foundation::Bundle>(platform::foundation::Bundle::Info{}, folder.path()));
        // The resource name without its extension: the file is "simca.der", the name "simca".
        return std::string("simca");
    }();
    return name;
}

// The test parameter: it selects the HTTP engine and, with it, the way the simulator's CA is
// trusted.
enum class Engine { crt, urlSession };

// Supplies the last part of a test's name, as in
// "Engines/AgainstSimulator.APoolTaggedListedAndUntagged/CRT". GoogleTest wants these unique and
// free of spaces and punctuation.
std::string nameOf(const ::testing::TestParamInfo<Engine> &info) {
    return info.param == Engine::crt ? "CRT" : "URLSession";
}

// Gives each test a reset simulator, the pool that simulator reports, and settings for the engine
// under test. Tests build their own clients from settings(), then check both the client's outputs
// and, through requests(), what the simulator received.
class AgainstSimulator : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        Home::clean();
        // The simulator is shared between tests, so without this reset the exact request counts
        // and pool listings asserted below would include what earlier tests left.
        sim().reset();
        const Value &pool = *sim().ready().find("identityPool");
        endpoint = *pool.find("endpoint")->ifString();
        region = *pool.find("region")->ifString();
        poolId = *pool.find("identityPoolId")->ifString();
        // A new recorder for each test, so the log search covers this test's clients only.
        logs = std::make_shared<LogRecordingTelemetry>();
    }

    // The default secret is the one the simulator expects; passing another keeps the access key
    // and changes only the signature.
    [[nodiscard]] OstrelIdentityClientConfiguration::Settings settings(std::string secret = kSecret) const {
        // Designated initialisers have to follow the order in which the fields are declared.
        // Bodies are logged as well as headers, because tokens and secret keys travel in them and
        // the log search would otherwise have little to find.
        OstrelIdentityClientConfiguration::Settings s{
            .tazuCredentialIdentityResolver = std::make_shared<clientruntime::StaticTazuCredentialIdentityResolver>(
                clientruntime::TazuCredentialIdentity(kAccessKey, std::move(secret))),
            .region = region,
            .signingRegion = region,
            .telemetryProvider = logs,
            .retryStrategyOptions = retriesWithoutWaiting(),
            .clientLogMode = clientruntime::ClientLogMode::requestAndResponseWithBody,
            .endpoint = endpoint,
        };
        // The two engines take their trust anchor differently: CRT from a file path, the URL
        // session from a resource of the main bundle.
        if (GetParam() == Engine::crt) {
            s.trustedCAFile = sim().caFile();
        } else {
            auto http = clientruntime::ClientConfigDefaultsProvider::httpClientConfiguration();
            http->setTlsConfiguration(
                std::make_shared<clientruntime::URLSessionTLSOptions>(bundleWithTheSimulatorsCA()));
            // The same HTTP settings go to the configuration and to the engine, with the TLS
            // options already in place before either receives them.
            s.httpClientConfiguration = http;
            s.httpClientEngine = std::make_shared<clientruntime::URLSessionHTTPClient>(http);
        }
        return s;
    }

    // Returns what the simulator has recorded up to now, retries included, as a copy. Call it
    // again to see requests sent later.
    [[nodiscard]] static Value::Array requests() {
        return *sim().control("GET", "identitypool/requests", Value()).find("requests")->ifArray();
    }

    // No secret of the simulator's answers nor the login in anything the client logged.
    void expectNoSecretLogged() const {
        // Read at the time of the call, so this check belongs after the requests whose answers it
        // should cover.
        const Value issued = sim().control("GET", "identitypool", Value());
        std::vector<std::string> secrets = {kLogin, kSecret};
        for (const Value &entry : *issued.find("issued")->ifArray()) {
            // An issued entry need not carry all three keys; one that is absent or not a string is
            // passed over.
            for (const char *key : {"secretKey", "sessionToken", "token"}) {
                if (const Value *v = entry.find(key); v != nullptr && v->ifString() != nullptr) {
                    secrets.push_back(*v->ifString());
                }
            }
        }
        const std::vector<std::string> lines = logs->lines();
        // Without this, a client that logged nothing would pass the search below.
        ASSERT_FALSE(lines.empty()) << "nothing logged";
        for (const std::string &line : lines) {
            for (const std::string &secret : secrets) {
                EXPECT_EQ(line.find(secret), std::string::npos) << secret << " in " << line;
            }
        }
    }

    // The simulator's address, given to clients directly by settings() or through a profile file
    // in the endpoint test.
    std::string endpoint;
    std::string region;
    std::string poolId;
    // Shared with the clients made from settings(): they write to it and expectNoSecretLogged
    // reads it.
    std::shared_ptr<LogRecordingTelemetry> logs;
};

// Runs the two-step exchange: getId turns a login into an identity id, which
// getCredentialsForIdentity exchanges for credentials using the same logins.
TEST_P(AgainstSimulator, AnIdentityAndItsCredentialsUnsigned) {
    const OstrelIdentityClient client(OstrelIdentityClientConfiguration::make(settings()));
    const std::map<std::string, std::string> logins{{"idp.example.test", kLogin}};
    const GetIdOutput id = syncWait(client.getId(GetIdInput{.identityPoolId = poolId, .logins = logins}));
    ASSERT_TRUE(id.identityId);
    const GetCredentialsForIdentityOutput credentials = syncWait(client.getCredentialsForIdentity(
        GetCredentialsForIdentityInput{.identityId = id.identityId, .logins = logins}));
    EXPECT_EQ(credentials.identityId, id.identityId);
    // Fatal, since the next check dereferences the credentials and their expiration.
    ASSERT_TRUE(credentials.credentials && credentials.credentials->secretKey && credentials.credentials->expiration);
    // A zero or default time would count far below 1.7e9, so passing shows that a real date was
    // decoded.
    EXPECT_GT(credentials.credentials->expiration->time_since_epoch().count(), 1.7e9);
    const Value::Array sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    for (const Value &request : sent) {
        // The client does hold credentials, so the missing signature comes from the choice of auth
        // scheme and not from having nothing to sign with.
        EXPECT_FALSE(*request.find("signed")->ifBool());
        EXPECT_EQ(Simulator::header(request, "Authorization"), "");
    }
    expectNoSecretLogged();
}

// Uses two clients that differ only in their secret, so the refusal of the second can be put down
// to its signature.
TEST_P(AgainstSimulator, ASignedListingIsAcceptedAndAWrongSecretRefused) {
    const OstrelIdentityClient client(OstrelIdentityClientConfiguration::make(settings()));
    const ListIdentityPoolsOutput pools = syncWait(client.listIdentityPools(ListIdentityPoolsInput{.maxResults = 10}));
    ASSERT_TRUE(pools.identityPools);
    ASSERT_EQ(pools.identityPools->size(), 1u);
    EXPECT_EQ((*pools.identityPools)[0].identityPoolId, poolId);
    Value::Array sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(*sent[0].find("signed")->ifBool());
    EXPECT_TRUE(*sent[0].find("signatureHeld")->ifBool());

    const OstrelIdentityClient wrong(OstrelIdentityClientConfiguration::make(settings("not-the-secret")));
    try {
        (void)syncWait(wrong.listIdentityPools(ListIdentityPoolsInput{.maxResults = 10}));
        // Reached only if the call returned; an exception of any type other than the one caught
        // below also fails the test.
        FAIL() << "a wrong secret was accepted";
    } catch (const sdkruntime::UnknownTazuHTTPServiceError &error) {
        // The refusal arrives as the unknown-error type, which still carries the service's own
        // error name.
        EXPECT_EQ(error.typeName(), "InvalidSignatureException");
    }
    // Fetched again, because the earlier array is a copy that stays at one entry.
    sent = requests();
    // One accepted listing plus one refusal makes 2; a retried refusal would make at least 3.
    ASSERT_EQ(sent.size(), 2u) << "a 403 is not retried";
    EXPECT_FALSE(*sent[1].find("signatureHeld")->ifBool());
    expectNoSecretLogged();
}

// Scripts a single 503 before the call, so the first attempt meets it and the second gets the
// simulator's normal answer.
TEST_P(AgainstSimulator, A503IsRetriedUnderOneInvocationId) {
    (void)sim().control(
        "POST",
        "identitypool/script",
        platform::foundation::readJson(R"({"answers": [{"status": 503, "json": {"__type": "ServiceUnavailable"}}]})"));
    const OstrelIdentityClient client(OstrelIdentityClientConfiguration::make(settings()));
    const GetIdOutput id = syncWait(client.getId(GetIdInput{.identityPoolId = poolId}));
    EXPECT_TRUE(id.identityId);
    const Value::Array sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(*sent[0].find("status")->ifInteger(), 503);
    EXPECT_EQ(*sent[1].find("status")->ifInteger(), 200);
    // The invocation id belongs to the call and not to the attempt, so both requests must carry
    // the same one.
    const std::string invocation = Simulator::header(sent[0], "kexo-sdk-invocation-id");
    EXPECT_FALSE(invocation.empty());
    EXPECT_EQ(Simulator::header(sent[1], "kexo-sdk-invocation-id"), invocation);
    // The limit counts the first attempt: max=2 leaves one retry, which is just enough to get past
    // a single scripted 503.
    EXPECT_EQ(Simulator::header(sent[0], "kexo-sdk-request"), "attempt=1; max=2");
}

// Checks both sides of the switch: one client finds the simulator through the profile alone, the
// other ignores the same profile and falls back to the rule set's host.
TEST_P(AgainstSimulator, TheProfilesServiceEndpointIsUsedUnlessIgnored) {
    // The default profile names the services section "sim", and the endpoint sits under that
    // section's ostrel_identity entry.
    Home::writeHomeFile(
        ".tazu/config",
        "[default]\nservices = sim\n\n[services sim]\nostrel_identity =\n  endpoint_url = " + endpoint + "\n");
    OstrelIdentityClientConfiguration::Settings configured = settings();
    // Left in place, the explicit endpoint would reach the simulator by itself and the test would
    // pass without the profile being read.
    configured.endpoint.reset();
    const OstrelIdentityClient client(OstrelIdentityClientConfiguration::make(configured));
    EXPECT_TRUE(syncWait(client.getId(GetIdInput{.identityPoolId = poolId})).identityId);
    EXPECT_EQ(requests().size(), 1u);

    // Skipped: the rule set's host, which the in-process engine records without any network.
    auto engine = std::make_shared<FakeEngine>(std::vector<ScriptedAnswer>{{200, R"({"IdentityId": "x"})", {}}});
    OstrelIdentityClientConfiguration::Settings ignoring = settingsOver(engine);
    ignoring.ignoreConfiguredEndpointURLs = true;
    ignoring.region = region;
    const OstrelIdentityClient skipping(OstrelIdentityClientConfiguration::make(ignoring));
    (void)syncWait(skipping.getId(GetIdInput{.identityPoolId = poolId}));
    ASSERT_EQ(engine->sent().size(), 1u);
    // The region is the only variable part: "xx-1" would give
    // "ostrel-identity.xx-1.tazucloud.com".
    EXPECT_EQ(engine->sent()[0].request->destination().host(), "ostrel-identity." + region + ".tazucloud.com");
    // Still the single request of the first client, so the second one did not reach the simulator.
    EXPECT_EQ(requests().size(), 1u);
}

// Every request the simulator saw was signed with a signature that held, but those of the unsigned operations.
void expectSignedButUnlinkIdentityAndGetId(const Value::Array &sent) {
    // An empty array would pass the loop unchecked. A fatal failure here leaves only this helper;
    // the calling test carries on.
    ASSERT_FALSE(sent.empty());
    for (const Value &request : sent) {
        // The operation is recognised by its target header. Only two of the service's unsigned
        // operations are listed, so a test that also calls getCredentialsForIdentity or
        // getOpenIdToken would fail here until they are added.
        const std::string target = Simulator::header(request, "X-Kexo-Target");
        SCOPED_TRACE(target);
        const bool unsigned_ =
            target == "TazuOstrelIdentityService.UnlinkIdentity" || target == "TazuOstrelIdentityService.GetId";
        // Works in both directions: a signed GetId fails just as an unsigned listing does.
        EXPECT_EQ(*request.find("signed")->ifBool(), !unsigned_);
        if (!unsigned_) {
            EXPECT_TRUE(*request.find("signatureHeld")->ifBool());
        }
        EXPECT_EQ(*request.find("status")->ifInteger(), 200);
    }
}

// Follows one pool through its whole life, reading it back after creation and after the update
// instead of relying on the answers alone.
TEST_P(AgainstSimulator, APoolCreatedDescribedUpdatedListedAndDeleted) {
    namespace types = OstrelIdentityClientTypes;
    const OstrelIdentityClient client(OstrelIdentityClientConfiguration::make(settings()));
    const CreateIdentityPoolOutput created = syncWait(client.createIdentityPool(CreateIdentityPoolInput{
        .allowUnauthenticatedIdentities = true,
        .ostrelIdentityProviders =
            std::vector{types::OstrelIdentityProvider{.clientId = "c1", .providerName = "idp.test"}},
        .identityPoolName = "second",
        .identityPoolTags = std::map<std::string, std::string>{{"team", "a"}}}));
    ASSERT_TRUE(created.identityPoolId && !created.identityPoolId->empty());
    EXPECT_TRUE(created.allowUnauthenticatedIdentities);
    const DescribeIdentityPoolOutput described =
        syncWait(client.describeIdentityPool(DescribeIdentityPoolInput{.identityPoolId = created.identityPoolId}));
    // The expected description combines the values sent with those the creation returned, so it
    // checks that the two operations agree.
    EXPECT_EQ(
        describe(described),
        describe(DescribeIdentityPoolOutput{
            .allowUnauthenticatedIdentities = true,
            .ostrelIdentityProviders = created.ostrelIdentityProviders,
            .identityPoolId = created.identityPoolId,
            .identityPoolName = "second",
            .identityPoolTags = created.identityPoolTags}));
    ASSERT_TRUE(described.ostrelIdentityProviders && described.ostrelIdentityProviders->size() == 1);
    EXPECT_EQ((*described.ostrelIdentityProviders)[0].clientId, "c1");
    // The plain false goes on the wire, so the update turns unauthenticated identities off.
    const UpdateIdentityPoolOutput updated = syncWait(client.updateIdentityPool(
        UpdateIdentityPoolInput{.identityPoolId = created.identityPoolId, .identityPoolName = "renamed"}));
    EXPECT_FALSE(updated.allowUnauthenticatedIdentities);
    EXPECT_EQ(updated.identityPoolName, "renamed");
    EXPECT_FALSE(updated.ostrelIdentityProviders) << "an update replaces the whole description";
    const ListIdentityPoolsOutput pools = syncWait(client.listIdentityPools(ListIdentityPoolsInput{.maxResults = 10}));
    ASSERT_TRUE(pools.identityPools);
    // The pool the simulator starts with plus the one created here. The next line relies on the
    // new pool being listed second.
    ASSERT_EQ(pools.identityPools->size(), 2u);
    EXPECT_EQ((*pools.identityPools)[1].identityPoolName, "renamed");
    (void)syncWait(client.deleteIdentityPool(DeleteIdentityPoolInput{.identityPoolId = created.identityPoolId}));
    // Has to come before the describe below: that one is meant to fail, and this check demands
    // status 200 of each request.
    expectSignedButUnlinkIdentityAndGetId(requests());
    try {
        (void)syncWait(
            client.describeIdentityPool(DescribeIdentityPoolInput{.identityPoolId = created.identityPoolId}));
        FAIL() << "a deleted pool was described";
    } catch (const ResourceNotFoundException &) {
    }
}

// Stores role mappings and principal tags, then reads each back with its own get call and compares
// the whole output.
TEST_P(AgainstSimulator, RoleMappingsWithRulesAndPrincipalTagsComeBackAsSet) {
    namespace types = OstrelIdentityClientTypes;
    const OstrelIdentityClient client(OstrelIdentityClientConfiguration::make(settings()));
    // The first rule uses a named match type, the second one built from the string "Prefix", so
    // both ways of making the value go through encoding and decoding.
    const std::map<std::string, types::RoleMapping> mappings{
        {"idp.test:c1",
         {.ambiguousRoleResolution = types::AmbiguousRoleResolutionType::deny,
          .rulesConfiguration =
              types::RulesConfigurationType{
                  .rules =
                      std::vector{
                          types::MappingRule{
                              .claim = "aud",
                              .matchType = types::MappingRuleMatchType::equals,
                              .roleZERNA = "zrn:role/a",
                              .value = "app"},
                          types::MappingRule{
                              .claim = "sub",
                              .matchType = types::MappingRuleMatchType("Prefix"),
                              .roleZERNA = "zrn:role/b",
                              .value = "x"}}},
          .type = types::RoleMappingType::rules}}};
    const std::map<std::string, std::string> roles{{"authenticated", "zrn:role/c"}};
    (void)syncWait(client.setIdentityPoolRoles(
        SetIdentityPoolRolesInput{.identityPoolId = poolId, .roleMappings = mappings, .roles = roles}));
    const GetIdentityPoolRolesOutput got =
        syncWait(client.getIdentityPoolRoles(GetIdentityPoolRolesInput{.identityPoolId = poolId}));
    EXPECT_EQ(
        describe(got),
        describe(GetIdentityPoolRolesOutput{.identityPoolId = poolId, .roleMappings = mappings, .roles = roles}));

    const SetPrincipalTagAttributeMapOutput set =
        syncWait(client.setPrincipalTagAttributeMap(SetPrincipalTagAttributeMapInput{
            .identityPoolId = poolId,
            .identityProviderName = "idp.test",
            .principalTags = std::map<std::string, std::string>{{"team", "custom:team"}},
            .useDefaults = false}));
    EXPECT_EQ(set.useDefaults, false);
    const GetPrincipalTagAttributeMapOutput tags = syncWait(client.getPrincipalTagAttributeMap(
        GetPrincipalTagAttributeMapInput{.identityPoolId = poolId, .identityProviderName = "idp.test"}));
    // Compares a separate read, so a set call that merely echoed its input would not be enough.
    EXPECT_EQ(
        describe(tags),
        describe(GetPrincipalTagAttributeMapOutput{
            .identityPoolId = poolId,
            .identityProviderName = "idp.test",
            .principalTags = std::map<std::string, std::string>{{"team", "custom:team"}},
            .useDefaults = false}));
    expectSignedButUnlinkIdentityAndGetId(requests());
}

TEST_P(AgainstSimulator, APoolTaggedListedAndUntagged) {
    const OstrelIdentityClient client(OstrelIdentityClientConfiguration::make(settings()));
    // Names the simulator's own pool by its region and id; the three tag calls must use the same
    // name to act on the same resource.
    const std::string zerna = "zrn:tazu:ostrel-identity:" + region + ":000000000000:identitypool/" + poolId;
    (void)syncWait(client.tagResource(
        TagResourceInput{.resourceZerna = zerna, .tags = std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}}));
    (void)syncWait(
        client.untagResource(UntagResourceInput{.resourceZerna = zerna, .tagKeys = std::vector<std::string>{"a"}}));
    const ListTagsForResourceOutput listed =
        syncWait(client.listTagsForResource(ListTagsForResourceInput{.resourceZerna = zerna}));
    // Tags a and b were set and a was removed, which leaves b. The extra parentheses keep the
    // macro from splitting the map at its commas.
    EXPECT_EQ(listed.tags, (std::map<std::string, std::string>{{"b", "2"}}));
    expectSignedButUnlinkIdentityAndGetId(requests());
}

// Two users get an identity each, user-2 is merged into user-1, and is then unlinked again; the
// lookups show the list of users after each change.
TEST_P(AgainstSimulator, DeveloperIdentitiesLookedUpMergedAndUnlinked) {
    const OstrelIdentityClient client(OstrelIdentityClientConfiguration::make(settings()));
    const DescribeIdentityPoolOutput pool =
        syncWait(client.describeIdentityPool(DescribeIdentityPoolInput{.identityPoolId = poolId}));
    ASSERT_TRUE(pool.developerProviderName);
    // The logins key must be the pool's own developer provider name, so it is read from the pool
    // and not written out here.
    const std::string provider = *pool.developerProviderName;
    // A missing identity id becomes an empty string; if both were missing they would be equal and
    // fail the comparison below.
    const auto tokenFor = [&](const std::string &user) {
        return syncWait(client.getOpenIdTokenForDeveloperIdentity(GetOpenIdTokenForDeveloperIdentityInput{
                            .identityPoolId = poolId, .logins = std::map<std::string, std::string>{{provider, user}}}))
            .identityId.value_or("");
    };
    const std::string one = tokenFor("user-1");
    const std::string two = tokenFor("user-2");
    EXPECT_NE(one, two);
    const MergeDeveloperIdentitiesOutput merged =
        syncWait(client.mergeDeveloperIdentities(MergeDeveloperIdentitiesInput{
            .destinationUserIdentifier = "user-1",
            .developerProviderName = provider,
            .identityPoolId = poolId,
            .sourceUserIdentifier = "user-2"}));
    // The destination's identity survives the merge, so the result is user-1's id and not
    // user-2's.
    EXPECT_EQ(merged.identityId, one);
    const LookupDeveloperIdentityOutput found = syncWait(client.lookupDeveloperIdentity(
        LookupDeveloperIdentityInput{.identityId = one, .identityPoolId = poolId, .maxResults = 10}));
    EXPECT_EQ(found.identityId, one);
    EXPECT_EQ(found.developerUserIdentifierList, (std::vector<std::string>{"user-1", "user-2"}));
    (void)syncWait(client.unlinkDeveloperIdentity(UnlinkDeveloperIdentityInput{
        .developerProviderName = provider,
        .developerUserIdentifier = "user-2",
        .identityId = one,
        .identityPoolId = poolId}));
    const LookupDeveloperIdentityOutput after = syncWait(
        client.lookupDeveloperIdentity(LookupDeveloperIdentityInput{.identityId = one, .identityPoolId = poolId}));
    // Taking user-2 off the merged identity leaves user-1 on it; the identity itself remains.
    EXPECT_EQ(after.developerUserIdentifierList, (std::vector<std::string>{"user-1"}));
    expectSignedButUnlinkIdentityAndGetId(requests());
}

// Creates an identity with two logins, removes one, then deletes the identity together with an id
// that does not exist.
TEST_P(AgainstSimulator, IdentitiesDescribedListedUnlinkedAndDeleted) {
    const OstrelIdentityClient client(OstrelIdentityClientConfiguration::make(settings()));
    const std::map<std::string, std::string> logins{{"a.test", kLogin}, {"b.test", "token-b"}};
    const std::string identity =
        syncWait(client.getId(GetIdInput{.identityPoolId = poolId, .logins = logins})).identityId.value_or("");
    const DescribeIdentityOutput described =
        syncWait(client.describeIdentity(DescribeIdentityInput{.identityId = identity}));
    // Only the provider names come back, not the tokens, in the sorted order of the map that was
    // sent.
    EXPECT_EQ(described.logins, (std::vector<std::string>{"a.test", "b.test"}));
    ASSERT_TRUE(described.creationDate);
    EXPECT_GT(described.creationDate->time_since_epoch().count(), 1.7e9);
    // The unsigned unlink, proven by the login's token.
    (void)syncWait(client.unlinkIdentity(UnlinkIdentityInput{
        .identityId = identity,
        .logins = std::map<std::string, std::string>{{"a.test", kLogin}},
        .loginsToRemove = std::vector<std::string>{"a.test"}}));
    const ListIdentitiesOutput listed = syncWait(
        client.listIdentities(ListIdentitiesInput{.hideDisabled = false, .identityPoolId = poolId, .maxResults = 10}));
    ASSERT_TRUE(listed.identities);
    ASSERT_EQ(listed.identities->size(), 1u);
    EXPECT_EQ((*listed.identities)[0].identityId, identity);
    // The unlink named a.test only, so b.test is what remains.
    EXPECT_EQ((*listed.identities)[0].logins, (std::vector<std::string>{"b.test"}));
    // Mixes the real identity with an unknown one: the real one must be absent from the
    // unprocessed list and the unknown one present.
    const DeleteIdentitiesOutput deleted = syncWait(client.deleteIdentities(
        DeleteIdentitiesInput{.identityIdsToDelete = std::vector<std::string>{identity, region + ":nobody"}}));
    ASSERT_TRUE(deleted.unprocessedIdentityIds);
    ASSERT_EQ(deleted.unprocessedIdentityIds->size(), 1u);
    EXPECT_EQ((*deleted.unprocessedIdentityIds)[0].identityId, region + ":nobody");
    EXPECT_EQ(
        (*deleted.unprocessedIdentityIds)[0].errorCode, OstrelIdentityClientTypes::ErrorCode::internalServerError);
    // The partly failed deletion passes this check too, because the unprocessed id is reported in
    // the body of a 200 answer.
    expectSignedButUnlinkIdentityAndGetId(requests());
    expectNoSecretLogged();
}

// Runs the nine tests once per engine, eighteen in all. An engine added here also needs a branch
// in nameOf and settings(), since both treat whatever is not CRT as the URL session.
INSTANTIATE_TEST_SUITE_P(Engines, AgainstSimulator, ::testing::Values(Engine::crt, Engine::urlSession), nameOf);

} // namespace
} // namespace clients::identitypool::simulatortest
