/*
 * Checks the model structs as plain values, from construction through their debug texts to reading
 * from and writing to JSON. Expected texts are compared whole, and a shared helper also searches
 * the printed texts for the identifier and secret that must stay hidden. Much of it turns on one
 * distinction: an optional member can be absent, empty or zero, while a plain integer or bool has
 * a value from the start. Compile-time assertions fix which members are of which kind, so some
 * changes to the models stop this code from compiling instead of failing a test.
 */
#include "clients/userpool/Structures.h"

#include "support/Bodies.h"

#include "clientruntime/json/Reader.h"

#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The models of user pools, app clients, domains, risk configuration and log delivery: their debug texts, values
// made without arguments, empty lists and maps against absent ones, and independent copies.
namespace clients::userpool::poolclient {

namespace types = OstrelIdentityProviderClientTypes;

// True only if the method can be called on a const object and returns exactly std::string; a
// version returning a view or a reference would count as not having it.
template <typename T> constexpr bool hasDebugDescription = requires(const T &value) {
    { value.debugDescription() } -> std::same_as<std::string>;
};

// The values that must not appear in a text. The cases set client ids and secrets to exactly these
// strings, since a secret with another value would not be searched for. Other markers such as
// "m-client-name" share the prefix but are meant to be printed.
const char *const kPoolSecrets[] = {"m-client-id", "m-client-secret"};

// Both texts are built when the table is, before the loop that compares them starts.
struct TextCase {
    const char *name;
    std::string got;
    std::string want;
};

// Takes a half-open range of pointers, so tables of different lengths can share it without a
// template. The checks are non-fatal, so one wrong text does not hide the others.
void expectTexts(const TextCase *begin, const TextCase *end) {
    for (const TextCase *c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        EXPECT_EQ(c->got, c->want);
        for (const char *secret : kPoolSecrets) {
            // Not made redundant by the comparison above: it still fails if an expected text is
            // edited to contain a secret along with the code.
            EXPECT_EQ(c->got.find(secret), std::string::npos) << secret;
        }
    }
}

// The text of a client with nothing set, shared by two cases. The validity prints as 0 and not nil
// because that member is a plain integer. The id and the secret come last and print as redacted
// even when absent, so the text does not reveal whether they were set.
const std::string kEmptyClientText =
    "UserPoolClientType(accessTokenValidity: nil, allowedOAuthFlows: nil, allowedOAuthFlowsUserPoolClient: nil, "
    "allowedOAuthScopes: nil, analyticsConfiguration: nil, authSessionValidity: nil, callbackURLs: nil, clientName: "
    "nil, creationDate: nil, defaultRedirectURI: nil, enablePropagateAdditionalUserContextData: nil, "
    "enableTokenRevocation: nil, explicitAuthFlows: nil, idTokenValidity: nil, lastModifiedDate: nil, logoutURLs: "
    "nil, preventUserExistenceErrors: nil, readAttributes: nil, refreshTokenRotation: nil, refreshTokenValidity: 0, "
    "supportedIdentityProviders: nil, tokenValidityUnits: nil, userPoolId: nil, writeAttributes: nil, clientId: "
    "\"CONTENT_REDACTED\", clientSecret: \"CONTENT_REDACTED\")";

// The id and secret are declared among the other members but printed after them, so the expected
// order is not simply the declaration order.
TEST(PoolClientDebugTexts, AnAppClientPrintsTwentyFourMembersThenItsIdAndSecretRedacted) {
    // Designated initializers must follow the declaration order, so a new member has to be
    // inserted at its own place. The empty flow list is spelled out as a vector because bare
    // braces would leave the optional absent. The analytics configuration and both dates stay
    // unset and print nil.
    const types::UserPoolClientType full{
        .accessTokenValidity = 60,
        .allowedOAuthFlows = {{types::OAuthFlowType::code}},
        .allowedOAuthFlowsUserPoolClient = true,
        .allowedOAuthScopes = {{"m-scope"}},
        .authSessionValidity = 3,
        .callbackURLs = {{"m-callback"}},
        .clientId = "m-client-id",
        .clientName = "m-client-name",
        .clientSecret = "m-client-secret",
        .defaultRedirectURI = "m-redirect",
        .enablePropagateAdditionalUserContextData = false,
        .enableTokenRevocation = true,
        .explicitAuthFlows = std::vector<types::ExplicitAuthFlowsType>{},
        .idTokenValidity = 61,
        .logoutURLs = {{"m-logout"}},
        .preventUserExistenceErrors = types::PreventUserExistenceErrorTypes::enabled,
        .readAttributes = {{"m-read"}},
        .refreshTokenRotation = types::RefreshTokenRotationType{.retryGracePeriodSeconds = 9},
        .refreshTokenValidity = 30,
        .supportedIdentityProviders = {{"m-provider"}},
        .tokenValidityUnits = types::TokenValidityUnitsType{.idToken = types::TimeUnitsType::hours},
        .userPoolId = "m-pool",
        .writeAttributes = {{"m-write"}}};
    // The second case sets only the two hidden members and expects the very text of the empty
    // client. The third shows the formats: strings are quoted, enum values are bare, present
    // optionals are wrapped, so false gives Optional(false) and an empty list Optional([]), while
    // the plain validity prints as 30.
    const TextCase cases[] = {
        {"built without arguments", types::UserPoolClientType{}.debugDescription(), kEmptyClientText},
        {"only the id and the secret set",
         types::UserPoolClientType{.clientId = "m-client-id", .clientSecret = "m-client-secret"}.debugDescription(),
         kEmptyClientText},
        {"every member set",
         full.debugDescription(),
         "UserPoolClientType(accessTokenValidity: Optional(60), allowedOAuthFlows: Optional([code]), "
         "allowedOAuthFlowsUserPoolClient: Optional(true), allowedOAuthScopes: Optional([\"m-scope\"]), "
         "analyticsConfiguration: nil, authSessionValidity: Optional(3), callbackURLs: Optional([\"m-callback\"]), "
         "clientName: Optional(\"m-client-name\"), creationDate: nil, defaultRedirectURI: Optional(\"m-redirect\"), "
         "enablePropagateAdditionalUserContextData: Optional(false), enableTokenRevocation: Optional(true), "
         "explicitAuthFlows: Optional([]), idTokenValidity: Optional(61), lastModifiedDate: nil, logoutURLs: "
         "Optional([\"m-logout\"]), preventUserExistenceErrors: Optional(enabled), readAttributes: "
         "Optional([\"m-read\"]), refreshTokenRotation: Optional(RefreshTokenRotationType(feature: nil, "
         "retryGracePeriodSeconds: Optional(9))), refreshTokenValidity: 30, supportedIdentityProviders: "
         "Optional([\"m-provider\"]), tokenValidityUnits: Optional(TokenValidityUnitsType(accessToken: nil, "
         "idToken: Optional(hours), refreshToken: nil)), userPoolId: Optional(\"m-pool\"), writeAttributes: "
         "Optional([\"m-write\"]), clientId: \"CONTENT_REDACTED\", clientSecret: \"CONTENT_REDACTED\")"},
    };
    expectTexts(std::begin(cases), std::end(cases));
}

// The client id is hidden in request inputs as well as in a response model, each time at the end
// of the text and after the pool id.
TEST(PoolClientDebugTexts, ClientInputsAndRiskConfigurationHideTheClientId) {
    // The takeover configuration is present but has no members set, so it must print as a wrapped
    // record full of nils and not as nil itself. The nested records check that a type with its own
    // debug text still expands the records inside it.
    const types::RiskConfigurationType risk{
        .accountTakeoverRiskConfiguration = types::AccountTakeoverRiskConfigurationType{},
        .clientId = "m-client-id",
        .compromisedCredentialsRiskConfiguration =
            types::CompromisedCredentialsRiskConfigurationType{
                .actions =
                    types::CompromisedCredentialsActionsType{
                        .eventAction = types::CompromisedCredentialsEventActionType::block},
                .eventFilter = {{types::EventFilterType::signUp}}},
        .riskExceptionConfiguration = types::RiskExceptionConfigurationType{.blockedIPRangeList = {{"m-range"}}},
        .userPoolId = "m-pool"};
    // The last case leaves the client id unset and still expects the redacted marker, as with the
    // empty app client.
    const TextCase cases[] = {
        {"DeleteUserPoolClientInput",
         DeleteUserPoolClientInput{.clientId = "m-client-id", .userPoolId = "m-pool"}.debugDescription(),
         R"(DeleteUserPoolClientInput(userPoolId: Optional("m-pool"), clientId: "CONTENT_REDACTED"))"},
        {"DescribeUserPoolClientInput",
         DescribeUserPoolClientInput{.clientId = "m-client-id", .userPoolId = "m-pool"}.debugDescription(),
         R"(DescribeUserPoolClientInput(userPoolId: Optional("m-pool"), clientId: "CONTENT_REDACTED"))"},
        {"DescribeRiskConfigurationInput",
         DescribeRiskConfigurationInput{.clientId = "m-client-id", .userPoolId = "m-pool"}.debugDescription(),
         R"(DescribeRiskConfigurationInput(userPoolId: Optional("m-pool"), clientId: "CONTENT_REDACTED"))"},
        {"RiskConfigurationType",
         risk.debugDescription(),
         "RiskConfigurationType(accountTakeoverRiskConfiguration: "
         "Optional(AccountTakeoverRiskConfigurationType(actions: nil, notifyConfiguration: nil)), "
         "compromisedCredentialsRiskConfiguration: Optional(CompromisedCredentialsRiskConfigurationType(actions: "
         "Optional(CompromisedCredentialsActionsType(eventAction: Optional(block))), eventFilter: "
         "Optional([signUp]))), lastModifiedDate: nil, riskExceptionConfiguration: "
         "Optional(RiskExceptionConfigurationType(blockedIPRangeList: Optional([\"m-range\"]), skippedIPRangeList: "
         "nil)), userPoolId: Optional(\"m-pool\"), clientId: \"CONTENT_REDACTED\")"},
        {"RiskConfigurationType, empty",
         types::RiskConfigurationType{}.debugDescription(),
         "RiskConfigurationType(accountTakeoverRiskConfiguration: nil, compromisedCredentialsRiskConfiguration: nil, "
         "lastModifiedDate: nil, riskExceptionConfiguration: nil, userPoolId: nil, clientId: \"CONTENT_REDACTED\")"},
    };
    expectTexts(std::begin(cases), std::end(cases));
}

// The assertions are evaluated by the compiler, so giving one of these types a debug text, or
// taking one away, breaks the build of this test.
TEST(PoolClientDebugTexts, OnlyTheTypesWithAClientIdHaveOne) {
    // The types that provide the method themselves; the cases above check the texts of these same
    // five.
    static_assert(hasDebugDescription<types::UserPoolClientType>);
    static_assert(hasDebugDescription<types::RiskConfigurationType>);
    static_assert(hasDebugDescription<DeleteUserPoolClientInput>);
    static_assert(hasDebugDescription<DescribeUserPoolClientInput>);
    static_assert(hasDebugDescription<DescribeRiskConfigurationInput>);

    // For these types the method must not exist at all, even one inherited from a base, since the
    // check asks only whether the call compiles.
    static_assert(!hasDebugDescription<types::UserPoolType>);
    static_assert(!hasDebugDescription<types::RefreshTokenRotationType>);
    static_assert(!hasDebugDescription<types::TokenValidityUnitsType>);
    static_assert(!hasDebugDescription<types::CodeDeliveryDetailsType>);
    static_assert(!hasDebugDescription<types::EmailMfaConfigType>);
    static_assert(!hasDebugDescription<types::SoftwareTokenMfaConfigType>);
    static_assert(!hasDebugDescription<types::WebAuthnConfigurationType>);
    static_assert(!hasDebugDescription<types::CustomDomainConfigType>);
    static_assert(!hasDebugDescription<types::DomainDescriptionType>);
    static_assert(!hasDebugDescription<types::CompromisedCredentialsActionsType>);
    static_assert(!hasDebugDescription<types::CompromisedCredentialsRiskConfigurationType>);
    static_assert(!hasDebugDescription<types::RiskExceptionConfigurationType>);
    static_assert(!hasDebugDescription<types::LogConfigurationType>);
    static_assert(!hasDebugDescription<types::LogDeliveryConfigurationType>);
    static_assert(!hasDebugDescription<CreateUserPoolOutput>);
    static_assert(!hasDebugDescription<CreateUserPoolClientInput>);
    static_assert(!hasDebugDescription<CreateUserPoolClientOutput>);
    static_assert(!hasDebugDescription<DeleteUserPoolInput>);
    static_assert(!hasDebugDescription<DescribeUserPoolOutput>);
    static_assert(!hasDebugDescription<DescribeUserPoolClientOutput>);
    static_assert(!hasDebugDescription<CreateUserPoolDomainInput>);
    static_assert(!hasDebugDescription<DescribeUserPoolDomainOutput>);
    static_assert(!hasDebugDescription<DescribeRiskConfigurationOutput>);
    static_assert(!hasDebugDescription<GetLogDeliveryConfigurationOutput>);
    // The describe texts of the records without one still render every member.
    EXPECT_EQ(
        describe(types::CustomDomainConfigType{.certificateZerna = "m-cert"}),
        R"(CustomDomainConfigType(certificateZerna: Optional("m-cert")))");
}

// Both halves are needed: the types show which members cannot be absent, and the values show what
// those start as.
TEST(PoolClientValues, WithoutArgumentsOnlyTheCountAndTheValidityArePresent) {
    static_assert(std::is_same_v<decltype(types::UserPoolType::estimatedNumberOfUsers), std::int64_t>);
    // A plain integer here, so a client read without this value cannot be told from one whose
    // validity is 0.
    static_assert(std::is_same_v<decltype(types::UserPoolClientType::refreshTokenValidity), std::int64_t>);
    static_assert(
        std::is_same_v<decltype(types::UserPoolClientType::accessTokenValidity), std::optional<std::int64_t>>);
    // The same member is optional in the create request, so an explicit 0 can be told from a value
    // left out. The writer test below relies on this by sending 0.
    static_assert(
        std::is_same_v<decltype(CreateUserPoolClientInput::refreshTokenValidity), std::optional<std::int64_t>>);
    static_assert(std::is_same_v<decltype(types::SoftwareTokenMfaConfigType::enabled), bool>);

    // A const object without an initializer compiles only if its plain members have default
    // initializers, so this declaration itself guards against an uninitialized count.
    const types::UserPoolType pool;
    EXPECT_EQ(pool.estimatedNumberOfUsers, 0);
    // Tests presence and not value: an optional holding false or 0 would count as set and fail the
    // check. The list is kept by hand, so a new optional member is covered only once it is added
    // here, and a failure does not say which member was set.
    EXPECT_FALSE(
        pool.accountRecoverySetting || pool.adminCreateUserConfig || pool.aliasAttributes || pool.zerna ||
        pool.autoVerifiedAttributes || pool.creationDate || pool.customDomain || pool.deletionProtection ||
        pool.deviceConfiguration || pool.domain || pool.emailConfiguration || pool.emailConfigurationFailure ||
        pool.emailVerificationMessage || pool.emailVerificationSubject || pool.id || pool.funqoConfig ||
        pool.lastModifiedDate || pool.mfaConfiguration || pool.name || pool.policies || pool.schemaAttributes ||
        pool.smsAuthenticationMessage || pool.smsConfiguration || pool.smsConfigurationFailure ||
        pool.smsVerificationMessage || pool.status || pool.userAttributeUpdateSettings || pool.userPoolAddOns ||
        pool.userPoolTags || pool.userPoolTier || pool.usernameAttributes || pool.usernameConfiguration ||
        pool.verificationMessageTemplate);

    const types::UserPoolClientType client;
    // The one member left out of the check below, because as a plain integer it has no absent
    // state.
    EXPECT_EQ(client.refreshTokenValidity, 0);
    EXPECT_FALSE(
        client.accessTokenValidity || client.allowedOAuthFlows || client.allowedOAuthFlowsUserPoolClient ||
        client.allowedOAuthScopes || client.analyticsConfiguration || client.authSessionValidity ||
        client.callbackURLs || client.clientId || client.clientName || client.clientSecret || client.creationDate ||
        client.defaultRedirectURI || client.enablePropagateAdditionalUserContextData || client.enableTokenRevocation ||
        client.explicitAuthFlows || client.idTokenValidity || client.lastModifiedDate || client.logoutURLs ||
        client.preventUserExistenceErrors || client.readAttributes || client.refreshTokenRotation ||
        client.supportedIdentityProviders || client.tokenValidityUnits || client.userPoolId || client.writeAttributes);

    EXPECT_FALSE(types::SoftwareTokenMfaConfigType().enabled);
    const types::LogConfigurationType log;
    EXPECT_FALSE(
        log.metrivoLogsConfiguration || log.eventSource || log.brimlineConfiguration || log.logLevel ||
        log.stowaConfiguration);
    // Setting one destination must leave the others absent, which the next check confirms before
    // the bucket name is read.
    const types::LogConfigurationType bucketOnly{
        .stowaConfiguration = types::StowaConfigurationType{.bucketZerna = "m-bucket"}};
    EXPECT_FALSE(
        bucketOnly.metrivoLogsConfiguration || bucketOnly.eventSource || bucketOnly.brimlineConfiguration ||
        bucketOnly.logLevel);
    EXPECT_EQ(bucketOnly.stowaConfiguration->bucketZerna, "m-bucket");
}

// A list or map has three states here: absent, present and empty, or filled. Merging the first two
// would lose the difference between leaving a setting alone and sending an empty one.
TEST(PoolClientValues, EmptyListsAndMapsArePresentAndDifferFromAbsentOnes) {
    // The vector type is written out because bare braces would produce an absent optional, the
    // opposite of what is tested.
    const types::UserPoolClientType emptyFlows{.allowedOAuthFlows = std::vector<types::OAuthFlowType>{}};
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(emptyFlows.allowedOAuthFlows);
    EXPECT_TRUE(emptyFlows.allowedOAuthFlows->empty());
    EXPECT_FALSE(types::UserPoolClientType{}.allowedOAuthFlows);
    // The difference must show in the text too: Optional([]) on one side, nil on the other.
    EXPECT_NE(emptyFlows.debugDescription(), types::UserPoolClientType{}.debugDescription());

    // Only one of the two lists is set, so a single text shows both forms side by side.
    const types::RiskExceptionConfigurationType emptyRanges{.blockedIPRangeList = std::vector<std::string>{}};
    ASSERT_TRUE(emptyRanges.blockedIPRangeList);
    EXPECT_TRUE(emptyRanges.blockedIPRangeList->empty());
    EXPECT_FALSE(emptyRanges.skippedIPRangeList);
    EXPECT_EQ(
        describe(emptyRanges),
        "RiskExceptionConfigurationType(blockedIPRangeList: Optional([]), skippedIPRangeList: nil)");

    // The same rule for a map, which is checked through its member alone and not through a text.
    const types::UserPoolType emptyTags{.userPoolTags = std::map<std::string, std::string>{}};
    ASSERT_TRUE(emptyTags.userPoolTags);
    EXPECT_TRUE(emptyTags.userPoolTags->empty());
    EXPECT_FALSE(types::UserPoolType{}.userPoolTags);
}

// A status the enum does not know must keep its text, so that a value added by the service later
// is carried along instead of being lost or rejected.
TEST(PoolClientValues, ADomainKeepsAnUnknownStatusAndItsOtherMembers) {
    const types::DomainDescriptionType domain{
        .tazuAccountId = "m-account",
        .domain = "m-domain",
        .managedLoginVersion = 2,
        .status = types::DomainStatusType("REBUILDING"),
        .version = "m-version"};
    // Fatal, as the status is dereferenced below. Building the status from the raw text gives the
    // same value as asking for the unknown case directly, and rawValue returns "REBUILDING"
    // unchanged.
    ASSERT_TRUE(domain.status);
    EXPECT_EQ(*domain.status, types::DomainStatusType::sdkUnknown("REBUILDING"));
    EXPECT_EQ(domain.status->rawValue(), "REBUILDING");
    EXPECT_EQ(domain.tazuAccountId, "m-account");
    EXPECT_EQ(domain.domain, "m-domain");
    EXPECT_EQ(domain.managedLoginVersion, 2);
    EXPECT_EQ(domain.version, "m-version");
    // The members not named in the initializer stay absent, so the unknown status has no effect on
    // its neighbours.
    EXPECT_FALSE(domain.skyrelDistribution || domain.customDomainConfig || domain.stowaBucket || domain.userPoolId);
}

// The type has to be named at the call, since it cannot be deduced from the text. The parsed root
// is held in a local so that it lives until the members have been read, and the model is returned
// by value.
template <typename T> T readBody(std::string_view json) {
    const auto root = clientruntime::json::Reader::from(testing::bytes(json));
    return T::readMembers(*root);
}

// Members missing from the JSON fall into two groups: some stay absent, others are filled with a
// default. Comparing an optional with a value also proves it is present, because an absent one
// equals no value.
TEST(PoolClientReaders, MissingValuesGiveTheirDefaultsAndKeysTheirOwnSpelling) {
    // The rotation object is present but empty. Its feature gets a default in the form of an
    // unknown enum value, while the grace period stays absent, so both groups appear within one
    // record.
    const auto client = readBody<types::UserPoolClientType>(R"({"ClientName": "web", "RefreshTokenRotation": {}})");
    EXPECT_EQ(client.refreshTokenValidity, 0);
    EXPECT_EQ(client.clientName, "web");
    ASSERT_TRUE(client.refreshTokenRotation);
    EXPECT_EQ(client.refreshTokenRotation->feature, types::FeatureType::sdkUnknown(""));
    EXPECT_FALSE(client.refreshTokenRotation->retryGracePeriodSeconds);

    const auto pool = readBody<types::UserPoolType>(R"({"EstimatedNumberOfUsers": 12, "Zerna": "zrn:pool"})");
    EXPECT_EQ(pool.estimatedNumberOfUsers, 12);
    EXPECT_EQ(pool.zerna, "zrn:pool");
    // Without the key the count falls back to 0, the same as for a pool built in code.
    EXPECT_EQ(readBody<types::UserPoolType>("{}").estimatedNumberOfUsers, 0);

    // The account key is spelled with TAZU in capitals, so it cannot be derived by capitalizing
    // the member's first letter.
    const auto domain = readBody<types::DomainDescriptionType>(R"({"TAZUAccountId": "42", "CustomDomainConfig": {}})");
    EXPECT_EQ(domain.tazuAccountId, "42");
    ASSERT_TRUE(domain.customDomainConfig);
    EXPECT_EQ(domain.customDomainConfig->certificateZerna, "");

    // An array with one empty object must give one element with default members, and must not be
    // dropped or turned into an empty list.
    const auto delivery = readBody<types::LogDeliveryConfigurationType>(R"({"LogConfigurations": [{}]})");
    EXPECT_EQ(delivery.userPoolId, "");
    ASSERT_TRUE(delivery.logConfigurations);
    // Fatal, so the element is not accessed when the list has another size.
    ASSERT_EQ(delivery.logConfigurations->size(), 1u);
    EXPECT_EQ(delivery.logConfigurations->at(0).logLevel, types::LogLevel::sdkUnknown(""));
    EXPECT_EQ(delivery.logConfigurations->at(0).eventSource, types::EventSourceName::sdkUnknown(""));
    // A missing list reads as present and empty here, unlike the lists of an app client built in
    // code. If it were absent, value would throw and fail the test.
    EXPECT_TRUE(readBody<types::LogDeliveryConfigurationType>("{}").logConfigurations.value().empty());
}

// The counterpart of the reader test: absent members leave no key, while present ones are written
// even when they are 0, false or empty.
TEST(PoolClientWriters, ClientSettingsAndRiskExceptionsTravelUnderTheirKeys) {
    // The body is serialized when the table is built. It is compared as JSON, so the line breaks
    // and spacing of the expected text do not matter.
    struct Case {
        const char *name;
        clientruntime::Data body;
        std::string_view want;
    };
    // The first case sends a validity of 0 and expects its key in the body, whereas the unset id
    // and refresh units leave none. The two range-list cases differ only in presence: empty lists
    // write [], absent ones give an empty object. The software token setting is a plain bool, so
    // it is written as false even from a default value.
    const Case cases[] = {
        {"an app client with units and rotation",
         testing::written(CreateUserPoolClientInput{
             .clientName = "web",
             .refreshTokenRotation =
                 types::RefreshTokenRotationType{.feature = types::FeatureType::enabled, .retryGracePeriodSeconds = 10},
             .refreshTokenValidity = 0,
             .tokenValidityUnits = types::TokenValidityUnitsType{.accessToken = types::TimeUnitsType::minutes},
             .userPoolId = "pool"}),
         R"({"ClientName": "web", "RefreshTokenRotation": {"Feature": "ENABLED", "RetryGracePeriodSeconds": 10},
             "RefreshTokenValidity": 0, "TokenValidityUnits": {"AccessToken": "minutes"}, "UserPoolId": "pool"})"},
        {"empty range lists",
         testing::written(types::RiskExceptionConfigurationType{
             .blockedIPRangeList = std::vector<std::string>{}, .skippedIPRangeList = std::vector<std::string>{}}),
         R"({"BlockedIPRangeList": [], "SkippedIPRangeList": []})"},
        {"absent range lists", testing::written(types::RiskExceptionConfigurationType{}), "{}"},
        {"a software token setting writes false",
         testing::written(types::SoftwareTokenMfaConfigType{}),
         R"({"Enabled": false})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(testing::sameJSON(c.body, c.want));
    }
}

} // namespace clients::userpool::poolclient
