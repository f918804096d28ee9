// The operations from DescribeUserPool to ListUsersInGroup and from ListWebAuthnCredentials to VerifyUserAttribute
// through their traits, as the JSON 1.1 runner calls them: request bodies compared as RapidJSON parses them, and
// outputs read from scripted success responses, member by member.
#include "clients/userpool/Operations.h"

#include "support/Bodies.h"

#include "clientruntime/Document.h"
#include "clientruntime/ReaderError.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace clients::userpool::lastoperations {
namespace {

namespace types = OstrelIdentityProviderClientTypes;
using clientruntime::Document;
using testing::response;
using testing::sameJSON;

// Builds the request body without a client or transport: the operation's own write fills a fresh
// root writer, and the bytes are taken once it has returned. Input designators at the call sites
// have to follow the declaration order of the input's fields, as C++20 demands.
template <typename Op> clientruntime::Data sent(const typename Op::Input &input) {
    const auto root = std::make_shared<clientruntime::json::Writer>(clientruntime::json::NodeInfo(""));
    Op::write(input, *root);
    return root->data();
}

// Reads an output from a scripted response and blocks until the asynchronous read is done. The
// status is fixed at 200, so the rows test the success path only, and whatever the read throws
// comes out of this call to the row.
template <typename Op> typename Op::Output got(std::string_view body) {
    return platform::async::syncWait(Op::httpOutput(response(200, body)));
}

// Passes only when reading the body throws a ReaderError whose case is requiredValueNotPresent.
// Another ReaderError case fails the comparison, and an exception of another type is not caught
// here, so it leaves the row and fails the test.
template <typename Op> void failsNotPresent(std::string_view body) {
    try {
        (void)got<Op>(body);
        // Reached only when the read returned normally. Without it a body that reads without error
        // would pass unnoticed, since the check on the error case sits in the handler.
        ADD_FAILURE() << "read without failing";
    } catch (const clientruntime::ReaderError &error) {
        EXPECT_EQ(error.errorCase(), clientruntime::ReaderError::Case::requiredValueNotPresent);
    }
}

// Gives the time as seconds since the epoch, with -1 for an absent one. The two must differ
// because a required time that is missing from the body reads as the epoch itself: 0 means a
// default was filled in, -1 means there is no value.
double seconds(const std::optional<clientruntime::Instant> &at) {
    return at ? at->time_since_epoch().count() : -1;
}

// One named case of a table test. The check returns void, which the ASSERT macros need, as they
// leave the enclosing function with a plain return.
struct Row {
    const char *name;
    std::function<void()> check;
};

// Runs the rows in order within one test. A failed ASSERT returns from that row's lambda only, so
// the rows after it still run; an exception that escapes a row ends the whole table.
void run(const std::vector<Row> &rows) {
    for (const Row &row : rows) {
        // Adds the row's name to each failure reported while its check runs. The helpers report
        // failures from shared lines, so the name is what tells which row failed.
        SCOPED_TRACE(row.name);
        row.check();
    }
}

// The rows set a few members of an input and compare the whole body, so a key too many fails as
// surely as a key missing. What decides whether a key is written is whether the member is set, not
// whether its value is empty, zero or false.
TEST(LastOperationBodies, AbsentMembersStayOutAndPresentEmptyOnesAreWritten) {
    run({
        {"an empty list of attributes to get, and none",
         [] {
             // The list is set but has no elements, so its key must appear with []. The next check
             // leaves the same member unset and must see no key at all; together they keep an
             // empty list and no list apart.
             EXPECT_TRUE(sameJSON(
                 sent<ListUsersOperation>({.attributesToGet = std::vector<std::string>{}, .userPoolId = "p"}),
                 R"({"AttributesToGet": [], "UserPoolId": "p"})"));
             EXPECT_TRUE(
                 sameJSON(sent<ListUsersOperation>({.filter = "email ^= \"a\""}), R"({"Filter": "email ^= \"a\""})"));
         }},
        {"a limit of 0, and none",
         [] {
             // Zero is a set value. A writer that tested the number itself instead of its presence
             // would drop the key and send {}.
             EXPECT_TRUE(sameJSON(sent<ListGroupsOperation>({.limit = 0}), R"({"Limit": 0})"));
             EXPECT_TRUE(sameJSON(
                 sent<ListGroupsOperation>({.nextToken = "n", .userPoolId = "p"}),
                 R"({"NextToken": "n", "UserPoolId": "p"})"));
         }},
        {"device flags both false are written, a missing device configuration is not",
         [] {
             // Neither flag is set by the caller, yet both are expected: the flags have a default
             // of false and are written whenever their enclosing object is. The object itself is
             // optional, so the next check expects no DeviceConfiguration key.
             EXPECT_TRUE(sameJSON(
                 sent<UpdateUserPoolOperation>({.deviceConfiguration = types::DeviceConfigurationType{}}),
                 R"({"DeviceConfiguration": {"ChallengeRequiredOnNewDevice": false,
                     "DeviceOnlyRememberedOnUserPrompt": false}})"));
             EXPECT_TRUE(sameJSON(sent<UpdateUserPoolOperation>({.poolName = "pool"}), R"({"PoolName": "pool"})"));
         }},
        {"only the SMS preference, with both of its flags",
         [] {
             // PreferredMfa appears as false though only enabled was set, since a flag inside a
             // present settings object is written with its default. The preferences for other
             // factors are unset and leave no key.
             EXPECT_TRUE(sameJSON(
                 sent<SetUserMFAPreferenceOperation>(
                     {.accessToken = "at", .smsMfaSettings = types::SMSMfaSettingsType{.enabled = true}}),
                 R"({"AccessToken": "at", "SMSMfaSettings": {"Enabled": true, "PreferredMfa": false}})"));
         }},
        {"an empty custom domain and an empty rotation are empty objects",
         [] {
             // An object whose members are all unset is still written, as {}. Dropping it would
             // make a configuration that was given look like one that was not.
             EXPECT_TRUE(sameJSON(
                 sent<UpdateUserPoolDomainOperation>(
                     {.customDomainConfig = types::CustomDomainConfigType{}, .managedLoginVersion = 2}),
                 R"({"CustomDomainConfig": {}, "ManagedLoginVersion": 2})"));
             EXPECT_TRUE(sameJSON(
                 sent<UpdateUserPoolClientOperation>({.refreshTokenRotation = types::RefreshTokenRotationType{}}),
                 R"({"RefreshTokenRotation": {}})"));
         }},
        {"empty client metadata is {}, absent metadata no key",
         [] {
             // The map follows the same rule as lists: set and empty gives {}, unset gives no key.
             // With nothing set at all the body is still an object, {}, and not empty text.
             EXPECT_TRUE(sameJSON(
                 sent<ResendConfirmationCodeOperation>({.clientMetadata = std::map<std::string, std::string>{}}),
                 R"({"ClientMetadata": {}})"));
             EXPECT_TRUE(sameJSON(sent<ResendConfirmationCodeOperation>({}), "{}"));
         }},
        {"starting and stopping an import job send the job and the pool only",
         [] {
             // Both operations are held to one expected text, so a difference between the two
             // bodies shows up as a failure of one of them.
             const char *want = R"({"JobId": "import-1", "UserPoolId": "p"})";
             EXPECT_TRUE(sameJSON(sent<StartUserImportJobOperation>({.jobId = "import-1", .userPoolId = "p"}), want));
             EXPECT_TRUE(sameJSON(sent<StopUserImportJobOperation>({.jobId = "import-1", .userPoolId = "p"}), want));
         }},
        {"the keys of the inputs only these operations have",
         [] {
             EXPECT_TRUE(sameJSON(
                 sent<ListUserImportJobsOperation>({.maxResults = 5, .paginationToken = "t", .userPoolId = "p"}),
                 R"({"MaxResults": 5, "PaginationToken": "t", "UserPoolId": "p"})"));
             EXPECT_TRUE(sameJSON(
                 sent<ListTagsForResourceOperation>({.resourceZerna = "zrn:pool"}),
                 R"({"ResourceZerna": "zrn:pool"})"));
             // The tag k has an empty value, which must reach the body as "" and not be left out;
             // only an unset member loses its key, never a map entry with empty text.
             EXPECT_TRUE(sameJSON(
                 sent<TagResourceOperation>({.resourceZerna = "zrn:pool", .tags = {{{"team", "id"}, {"k", ""}}}}),
                 R"({"ResourceZerna": "zrn:pool", "Tags": {"team": "id", "k": ""}})"));
             EXPECT_TRUE(
                 sameJSON(sent<UntagResourceOperation>({.tagKeys = {{"team", "k"}}}), R"({"TagKeys": ["team", "k"]})"));
             // Sets every kind of member side by side: a filled map, a list, an empty map and
             // plain strings. ProviderDetails is the one to watch, as it must come out as {} next
             // to its filled neighbours.
             EXPECT_TRUE(sameJSON(
                 sent<UpdateIdentityProviderOperation>(
                     {.attributeMapping = {{{"email", "mail"}}},
                      .idpIdentifiers = {{"corp"}},
                      .providerDetails = std::map<std::string, std::string>{},
                      .providerName = "Corp",
                      .userPoolId = "p"}),
                 R"({"AttributeMapping": {"email": "mail"}, "IdpIdentifiers": ["corp"], "ProviderDetails": {},
                     "ProviderName": "Corp", "UserPoolId": "p"})"));
             // The second scope has no members set and still takes its place in the array as {}.
             // Skipping it would shorten the list that the caller gave.
             EXPECT_TRUE(sameJSON(
                 sent<UpdateResourceServerOperation>(
                     {.identifier = "https://api",
                      .scopes = {{{.scopeDescription = "read it", .scopeName = "read"}, {}}}}),
                 R"({"Identifier": "https://api",
                     "Scopes": [{"ScopeDescription": "read it", "ScopeName": "read"}, {}]})"));
             EXPECT_TRUE(sameJSON(sent<ListUserPoolsOperation>({.maxResults = 60}), R"({"MaxResults": 60})"));
             EXPECT_TRUE(sameJSON(sent<GetUserPoolMfaConfigOperation>({.userPoolId = "p"}), R"({"UserPoolId": "p"})"));
         }},
        {"a low action with notify false only",
         [] {
             // Three objects deep, only the flag has a value. Notify is written as false by
             // default, while the action's kind and the other levels are unset and must add no
             // keys at any depth.
             EXPECT_TRUE(sameJSON(
                 sent<SetRiskConfigurationOperation>(
                     {.accountTakeoverRiskConfiguration =
                          types::AccountTakeoverRiskConfigurationType{
                              .actions =
                                  types::AccountTakeoverActionsType{.lowAction = types::AccountTakeoverActionType{}}}}),
                 R"({"AccountTakeoverRiskConfiguration": {"Actions": {"LowAction": {"Notify": false}}}})"));
         }},
        {"an empty notify configuration, and a notify e-mail with a subject only",
         [] {
             // The mirror of the previous row: a notify configuration has no member with a
             // default, so with nothing set it is {} and not an object of false flags or empty
             // strings.
             EXPECT_TRUE(sameJSON(
                 sent<SetRiskConfigurationOperation>(
                     {.accountTakeoverRiskConfiguration =
                          types::AccountTakeoverRiskConfigurationType{
                              .notifyConfiguration = types::NotifyConfigurationType{}}}),
                 R"({"AccountTakeoverRiskConfiguration": {"NotifyConfiguration": {}}})"));
             EXPECT_TRUE(sameJSON(
                 sent<SetRiskConfigurationOperation>(
                     {.accountTakeoverRiskConfiguration =
                          types::AccountTakeoverRiskConfigurationType{
                              .notifyConfiguration =
                                  types::NotifyConfigurationType{
                                      .mfaEmail = types::NotifyEmailType{.subject = "Sign-in"}, .replyTo = "r@x"}}}),
                 R"({"AccountTakeoverRiskConfiguration": {"NotifyConfiguration": {"MfaEmail": {"Subject": "Sign-in"},
                     "ReplyTo": "r@x"}}})"));
         }},
        {"two empty IP lists, and none",
         [] {
             // Empty lists inside a nested object keep their keys. In the next check neither list
             // is set, so the object around them shrinks to {} but stays in the body.
             EXPECT_TRUE(sameJSON(
                 sent<SetRiskConfigurationOperation>(
                     {.riskExceptionConfiguration =
                          types::RiskExceptionConfigurationType{
                              .blockedIPRangeList = std::vector<std::string>{},
                              .skippedIPRangeList = std::vector<std::string>{}}}),
                 R"({"RiskExceptionConfiguration": {"BlockedIPRangeList": [], "SkippedIPRangeList": []}})"));
             EXPECT_TRUE(sameJSON(
                 sent<SetRiskConfigurationOperation>(
                     {.riskExceptionConfiguration = types::RiskExceptionConfigurationType{}, .userPoolId = "p"}),
                 R"({"RiskExceptionConfiguration": {}, "UserPoolId": "p"})"));
         }},
        {"an event filter no case has is written as its text",
         [] {
             // sdkUnknown carries a text that matches no named case. It must be written unchanged
             // beside the known ones: signIn gives SIGN_IN, and the unknown value gives
             // PASSWORD_RESET, in the order of the list.
             EXPECT_TRUE(sameJSON(
                 sent<SetRiskConfigurationOperation>(
                     {.compromisedCredentialsRiskConfiguration =
                          types::CompromisedCredentialsRiskConfigurationType{
                              .actions =
                                  types::CompromisedCredentialsActionsType{
                                      .eventAction = types::CompromisedCredentialsEventActionType::block},
                              .eventFilter =
                                  {{types::EventFilterType::signIn,
                                    types::EventFilterType::sdkUnknown("PASSWORD_RESET")}}}}),
                 R"({"CompromisedCredentialsRiskConfiguration": {"Actions": {"EventAction": "BLOCK"},
                     "EventFilter": ["SIGN_IN", "PASSWORD_RESET"]}})"));
         }},
        {"software tokens disabled are written, no software-token configuration is not",
         [] {
             // A configuration that is set but left at its defaults is sent as Enabled false. The
             // next check leaves it unset and names no such key, so a request about other settings
             // says nothing about software tokens.
             EXPECT_TRUE(sameJSON(
                 sent<SetUserPoolMfaConfigOperation>(
                     {.softwareTokenMfaConfiguration = types::SoftwareTokenMfaConfigType{}}),
                 R"({"SoftwareTokenMfaConfiguration": {"Enabled": false}})"));
             // Enum cases are written as their wire text, whose letter case differs by type:
             // optional becomes OPTIONAL, but required becomes required in lower case. No general
             // rule turns a case name into its text.
             EXPECT_TRUE(sameJSON(
                 sent<SetUserPoolMfaConfigOperation>(
                     {.mfaConfiguration = types::UserPoolMfaType::optional,
                      .webAuthnConfiguration =
                          types::WebAuthnConfigurationType{.userVerification = types::UserVerificationType::required}}),
                 R"({"MfaConfiguration": "OPTIONAL", "WebAuthnConfiguration": {"UserVerification": "required"}})"));
         }},
        {"an SMS configuration with its region only",
         [] {
             // The optional members of both nested levels are set one by one here, so the body
             // must hold just the message and the region and no key for the rest of the SMS
             // configuration.
             EXPECT_TRUE(sameJSON(
                 sent<SetUserPoolMfaConfigOperation>(
                     {.smsMfaConfiguration =
                          types::SmsMfaConfigType{
                              .smsAuthenticationMessage = "Code {####}",
                              .smsConfiguration = types::SmsConfigurationType{.pellixRegion = "eu-west-1"}}}),
                 R"({"SmsMfaConfiguration": {"SmsAuthenticationMessage": "Code {####}",
                     "SmsConfiguration": {"PellixRegion": "eu-west-1"}}})"));
         }},
        {"log configurations: level and source only, and a bucket without its name",
         [] {
             // Three elements cover three shapes: enums without a destination, a destination with
             // nothing in it, and two destinations without enums. An unset level or source leaves
             // no key on writing, although reading fills in a value for a missing one, as the
             // output rows show.
             EXPECT_TRUE(sameJSON(
                 sent<SetLogDeliveryConfigurationOperation>(
                     {.logConfigurations =
                          {{{.eventSource = types::EventSourceName::userNotification,
                             .logLevel = types::LogLevel::error},
                            {.stowaConfiguration = types::StowaConfigurationType{}},
                            {.metrivoLogsConfiguration =
                                 types::MetrivoLogsConfigurationType{.logGroupZerna = "zrn:group"},
                             .brimlineConfiguration = types::BrimlineConfigurationType{.streamZerna = "zrn:stream"}}}},
                      .userPoolId = "p"}),
                 R"({"LogConfigurations": [{"EventSource": "userNotification", "LogLevel": "ERROR"},
                     {"StowaConfiguration": {}},
                     {"MetrivoLogsConfiguration": {"LogGroupZerna": "zrn:group"},
                      "BrimlineConfiguration": {"StreamZerna": "zrn:stream"}}], "UserPoolId": "p"})"));
         }},
        {"a log level no case has, read and set back, is sent as read",
         [] {
             // A round trip: the read must keep DEBUG as text so that writing can give it back. If
             // unknown levels were mapped to one catch-all value, setting a configuration just
             // read would change it.
             const auto read = got<GetLogDeliveryConfigurationOperation>(
                 R"({"LogDeliveryConfiguration": {"UserPoolId": "p",
                     "LogConfigurations": [{"LogLevel": "DEBUG", "EventSource": "userAuthEvents"}]}})");
             // Guards the dereferences below. A failed check here leaves the lambda, where going
             // on would read through an empty optional.
             ASSERT_TRUE(read.logDeliveryConfiguration);
             const auto &logs = read.logDeliveryConfiguration->logConfigurations.value();
             ASSERT_EQ(logs.size(), 1u);
             EXPECT_EQ(logs[0].logLevel, types::LogLevel::sdkUnknown("DEBUG"));
             // The read list is passed on as it is. The expected object names LogLevel before
             // EventSource, the reverse of the row before, which is fine because the order of keys
             // in an object does not count, while the order of array elements does.
             EXPECT_TRUE(sameJSON(
                 sent<SetLogDeliveryConfigurationOperation>(
                     {.logConfigurations = logs, .userPoolId = read.logDeliveryConfiguration->userPoolId}),
                 R"({"LogConfigurations": [{"LogLevel": "DEBUG", "EventSource": "userAuthEvents"}],
                     "UserPoolId": "p"})"));
         }},
    });
}

// The rows fix what a missing, null or wrongly typed member becomes. Some members fall back to a
// default such as an empty list, an empty string or the epoch, others stay absent, and a bad
// element inside a list of values fails the whole read.
TEST(LastOperationOutputs, DefaultsAbsentMembersAndFailures) {
    run({
        {"outputs without members succeed whatever the body",
         [] {
             // None of these bodies is a usable JSON object: markup, no bytes, JSON cut short, and
             // a bare null. The row passes if nothing throws, so the four reads must not depend on
             // the body parsing.
             for (std::string_view body : {"<html>bad gateway</html>", "", "{\"__type\": 1", "null"}) {
                 (void)got<ForgetDeviceOperation>(body);
                 (void)got<GlobalSignOutOperation>(body);
                 (void)got<RevokeTokenOperation>(body);
                 (void)got<UpdateUserPoolOperation>(body);
             }
         }},
        {"a user from {}",
         [] {
             // Splits the members in two groups. The attributes and the username are filled in, as
             // an empty list and "", while the MFA members stay absent so that a caller can tell
             // that the service did not send them.
             const GetUserOutput o = got<GetUserOperation>("{}");
             ASSERT_TRUE(o.userAttributes);
             EXPECT_TRUE(o.userAttributes->empty());
             EXPECT_EQ(o.username, "");
             EXPECT_FALSE(o.mfaOptions || o.preferredMfaSetting || o.userMFASettingList);
         }},
        {"user attributes null, or not a list, are an empty list",
         [] {
             // The second body has an object where a list belongs. It reads like null, as an empty
             // list and not as an error, so the leniency covers the type of the member itself;
             // elements within a list are held to a stricter rule in later rows.
             for (std::string_view body : {R"({"UserAttributes": null})", R"({"UserAttributes": {"Name": "a"}})"}) {
                 const GetUserOutput o = got<GetUserOperation>(body);
                 ASSERT_TRUE(o.userAttributes);
                 EXPECT_TRUE(o.userAttributes->empty());
             }
             const GetUserOutput o = got<GetUserOperation>(
                 R"({"Username": "jo", "UserAttributes": [{"Name": "sub", "Value": "1"}], "MFAOptions": [],
                     "UserMFASettingList": ["SOFTWARE_TOKEN_MFA"], "PreferredMfaSetting": "SOFTWARE_TOKEN_MFA"})");
             EXPECT_EQ(o.username, "jo");
             ASSERT_EQ(o.userAttributes.value().size(), 1u);
             EXPECT_EQ(o.userAttributes->at(0).name, "sub");
             EXPECT_EQ(o.userMFASettingList, (std::vector<std::string>{"SOFTWARE_TOKEN_MFA"}));
             EXPECT_EQ(o.preferredMfaSetting, "SOFTWARE_TOKEN_MFA");
             // MFAOptions was sent as [], so it must be present and empty. With {} above the same
             // member is absent, and the two must not be merged.
             ASSERT_TRUE(o.mfaOptions);
             EXPECT_TRUE(o.mfaOptions->empty());
         }},
        {"providers missing are an empty list, user pools missing are absent",
         [] {
             // Two list outputs that look alike follow different rules: with the key missing,
             // providers is an empty list, while userPools below is absent. Code that walks
             // userPools has to check it first.
             const auto providers = got<ListIdentityProvidersOperation>("{}");
             ASSERT_TRUE(providers.providers);
             EXPECT_TRUE(providers.providers->empty());
             EXPECT_FALSE(providers.nextToken);
             const auto pools = got<ListUserPoolsOperation>(R"({"NextToken": "n"})");
             EXPECT_FALSE(pools.userPools);
             EXPECT_EQ(pools.nextToken, "n");
             const auto servers = got<ListResourceServersOperation>("{}");
             ASSERT_TRUE(servers.resourceServers);
             EXPECT_TRUE(servers.resourceServers->empty());
         }},
        {"an authentication factor no case has, and a null or a number among them",
         [] {
             // An unknown factor is kept as its text beside the known one, so a value this client
             // has no name for does not break the read.
             const auto o =
                 got<GetUserAuthFactorsOperation>(R"({"ConfiguredUserAuthFactors": ["PASSWORD", "FACE_ID"]})");
             EXPECT_EQ(
                 o.configuredUserAuthFactors,
                 (std::vector<types::AuthFactorType>{
                     types::AuthFactorType::password, types::AuthFactorType::sdkUnknown("FACE_ID")}));
             EXPECT_EQ(o.username, "");
             // Any string is accepted as a factor, but an element that is no string is not: null
             // and the number 1 both fail the read, and the valid PASSWORD before the null does
             // not save the list.
             failsNotPresent<GetUserAuthFactorsOperation>(R"({"ConfiguredUserAuthFactors": ["PASSWORD", null]})");
             failsNotPresent<GetUserAuthFactorsOperation>(R"({"ConfiguredUserAuthFactors": [1]})");
         }},
        {"a null in the CSV header",
         [] {
             EXPECT_EQ(
                 got<GetCSVHeaderOperation>(R"({"CSVHeader": ["name", "email"], "UserPoolId": "p"})").csvHeader,
                 (std::vector<std::string>{"name", "email"}));
             // The list fails as a whole. Skipping the null would give a header with one column
             // fewer, and the later columns would shift.
             failsNotPresent<GetCSVHeaderOperation>(R"({"CSVHeader": ["name", null]})");
         }},
        {"passkeys from {}",
         [] {
             // Follows the rule of providers and not that of user pools: a missing credentials
             // list is filled in as empty, while the token stays absent, which marks that no page
             // follows.
             const auto o = got<ListWebAuthnCredentialsOperation>("{}");
             ASSERT_TRUE(o.credentials);
             EXPECT_TRUE(o.credentials->empty());
             EXPECT_FALSE(o.nextToken);
         }},
        {"a sign-up with only the subject, from {}, and with confirmation as text",
         [] {
             const auto onlySub = got<SignUpOperation>(R"({"UserSub": "5f0c"})");
             EXPECT_EQ(onlySub.userSub, "5f0c");
             EXPECT_FALSE(onlySub.userConfirmed);
             const auto empty = got<SignUpOperation>("{}");
             EXPECT_EQ(empty.userSub, "");
             EXPECT_FALSE(empty.codeDeliveryDetails || empty.session);
             EXPECT_FALSE(empty.userConfirmed);
             // The text "true" is not converted to a boolean: a value of the wrong type ends up
             // the same as a missing one. Only the JSON literal true, checked next, confirms the
             // user.
             EXPECT_FALSE(got<SignUpOperation>(R"({"UserConfirmed": "true"})").userConfirmed);
             EXPECT_TRUE(got<SignUpOperation>(R"({"UserConfirmed": true})").userConfirmed);
         }},
        {"registration options from {}, and an object",
         [] {
             // The missing options become a document holding an empty map, neither an absent
             // member nor a null document.
             EXPECT_EQ(got<StartWebAuthnRegistrationOperation>("{}").credentialCreationOptions, Document::map({}));
             const auto o = got<StartWebAuthnRegistrationOperation>(
                 R"({"CredentialCreationOptions": {"challenge": "q1w2", "rp": {"id": "example.com"}}})");
             ASSERT_TRUE(o.credentialCreationOptions);
             // The options are free-form, so the comparison covers the whole tree: the string
             // under challenge and the nested map under rp must both come through with their keys
             // as sent.
             EXPECT_EQ(
                 *o.credentialCreationOptions,
                 Document::map(
                     {{"challenge", Document("q1w2")}, {"rp", Document::map({{"id", Document("example.com")}})}}));
         }},
        {"a log-delivery configuration from {}, and one empty log configuration",
         [] {
             // The key is there with an empty object, so the configuration exists and its required
             // members take defaults: "" for the pool and an empty list. Without the key, or with
             // null, the configuration itself is absent, as the next row checks.
             const auto empty = got<GetLogDeliveryConfigurationOperation>(R"({"LogDeliveryConfiguration": {}})");
             ASSERT_TRUE(empty.logDeliveryConfiguration);
             EXPECT_EQ(empty.logDeliveryConfiguration->userPoolId, "");
             ASSERT_TRUE(empty.logDeliveryConfiguration->logConfigurations);
             EXPECT_TRUE(empty.logDeliveryConfiguration->logConfigurations->empty());

             const auto one = got<SetLogDeliveryConfigurationOperation>(
                 R"({"LogDeliveryConfiguration": {"LogConfigurations": [{}]}})");
             ASSERT_TRUE(one.logDeliveryConfiguration);
             const auto &logs = one.logDeliveryConfiguration->logConfigurations.value();
             ASSERT_EQ(logs.size(), 1u);
             // A missing level or source reads as an unknown case with empty text, since the
             // members are required and no named case fits. The destinations are optional and stay
             // absent.
             EXPECT_EQ(logs[0].logLevel, types::LogLevel::sdkUnknown(""));
             EXPECT_EQ(logs[0].eventSource, types::EventSourceName::sdkUnknown(""));
             EXPECT_FALSE(
                 logs[0].metrivoLogsConfiguration || logs[0].stowaConfiguration || logs[0].brimlineConfiguration);
         }},
        {"a null log configuration fails the read rather than dropping the configuration",
         [] {
             // The valid {} before the null does not help: the error passes from the element
             // through the list and the configuration to the caller. Swallowing it on the way
             // would look like a pool without log delivery.
             failsNotPresent<GetLogDeliveryConfigurationOperation>(
                 R"({"LogDeliveryConfiguration": {"UserPoolId": "p", "LogConfigurations": [{}, null]}})");
             failsNotPresent<SetLogDeliveryConfigurationOperation>(
                 R"({"LogDeliveryConfiguration": {"LogConfigurations": [null]}})");
             // Missing and null are equal for the configuration as a whole, and both read without
             // error. The failures above come from null as a list element, not from null as a
             // member.
             for (std::string_view body : {"{}", R"({"LogDeliveryConfiguration": null})"}) {
                 EXPECT_FALSE(got<GetLogDeliveryConfigurationOperation>(body).logDeliveryConfiguration);
                 EXPECT_FALSE(got<SetLogDeliveryConfigurationOperation>(body).logDeliveryConfiguration);
             }
         }},
        {"a passkey from {}, with its creation time null, and a number",
         [] {
             // The three elements differ in how the creation time is given: no key, null, and a
             // number. The first two must read alike, so an incomplete passkey does not fail the
             // list.
             const auto o = got<ListWebAuthnCredentialsOperation>(
                 R"({"Credentials": [{}, {"CreatedAt": null}, {"CreatedAt": 1766160000.25, "CredentialId": "c1",
                     "FriendlyCredentialName": "laptop", "RelyingPartyId": "example.com",
                     "AuthenticatorAttachment": "platform", "AuthenticatorTransports": ["internal", "hybrid"]}]})");
             const auto &c = o.credentials.value();
             ASSERT_EQ(c.size(), 3u);
             EXPECT_EQ(c[0].credentialId, "");
             EXPECT_EQ(c[0].friendlyCredentialName, "");
             EXPECT_EQ(c[0].relyingPartyId, "");
             EXPECT_EQ(c[0].authenticatorTransports, std::vector<std::string>{});
             // The expected 0 is the epoch filled in for a required time. Had the time been
             // absent, seconds would give -1 and this would fail.
             EXPECT_EQ(seconds(c[0].createdAt), 0);
             EXPECT_FALSE(c[0].authenticatorAttachment);
             EXPECT_EQ(seconds(c[1].createdAt), 0);
             // The comparison is exact, without a tolerance. That works because .25 is a power of
             // two, so 1766160000.25 has an exact double, and a fraction lost in reading would
             // show.
             EXPECT_EQ(seconds(c[2].createdAt), 1766160000.25);
             EXPECT_EQ(c[2].credentialId, "c1");
             EXPECT_EQ(c[2].friendlyCredentialName, "laptop");
             EXPECT_EQ(c[2].relyingPartyId, "example.com");
             EXPECT_EQ(c[2].authenticatorAttachment, "platform");
             EXPECT_EQ(c[2].authenticatorTransports, (std::vector<std::string>{"internal", "hybrid"}));
         }},
        {"a null transport fails the list",
         [] {
             // The null sits two lists deep, among the transports of one passkey, and still fails
             // the whole output, so the other passkeys on the page are lost with it.
             failsNotPresent<ListWebAuthnCredentialsOperation>(
                 R"({"Credentials": [{"AuthenticatorTransports": ["usb", null]}]})");
         }},
        {"provider and user-pool summaries from {}, and a null trigger configuration",
         [] {
             const auto providers = got<ListIdentityProvidersOperation>(R"({"Providers": [{}]})");
             ASSERT_EQ(providers.providers.value().size(), 1u);
             const auto &p = providers.providers->at(0);
             // Every member of this summary stays absent for {}, the dates included, unlike the
             // passkey above whose missing time becomes the epoch. The single expectation covers
             // all four, so a failure does not tell which one was set.
             EXPECT_FALSE(p.providerName || p.providerType || p.lastModifiedDate || p.creationDate);

             const auto pools = got<ListUserPoolsOperation>(
                 R"({"UserPools": [{}, {"Id": "eu_1", "Name": "staff", "FunqoConfig": null, "Status": "Enabled",
                     "CreationDate": 1700000000}]})");
             const auto &u = pools.userPools.value();
             ASSERT_EQ(u.size(), 2u);
             EXPECT_FALSE(
                 u[0].id || u[0].name || u[0].funqoConfig || u[0].status || u[0].lastModifiedDate || u[0].creationDate);
             EXPECT_EQ(u[1].id, "eu_1");
             EXPECT_EQ(u[1].name, "staff");
             // A null nested object reads as absent and leaves the rest of the record alone: the
             // id, name, status and date around it are still checked.
             EXPECT_FALSE(u[1].funqoConfig);
             EXPECT_EQ(u[1].status, types::StatusType::enabled);
             EXPECT_EQ(seconds(u[1].creationDate), 1700000000);
         }},
        {"list outputs only these operations have",
         [] {
             const auto tags = got<ListTagsForResourceOperation>(R"({"Tags": {"team": "id", "gone": null}})");
             // A null value in a map drops its entry, so two tags in the body give one in the
             // output. This is the opposite of a null in a list of strings, which fails the read.
             EXPECT_EQ(tags.tags, (std::map<std::string, std::string>{{"team", "id"}}));
             const auto jobs = got<ListUserImportJobsOperation>(
                 R"({"UserImportJobs": [{"JobId": "j1", "Status": "Pending"}], "PaginationToken": "t"})");
             // In this row value() comes before at(0): it throws when the list is absent, and the
             // size check stops the row before an element is read from a list that is too short.
             ASSERT_EQ(jobs.userImportJobs.value().size(), 1u);
             EXPECT_EQ(jobs.userImportJobs->at(0).jobId, "j1");
             EXPECT_EQ(jobs.paginationToken, "t");
             const auto devices = got<ListDevicesOperation>(R"({"Devices": [{"DeviceKey": "d1"}]})");
             ASSERT_EQ(devices.devices.value().size(), 1u);
             EXPECT_EQ(devices.devices->at(0).deviceKey, "d1");
             const auto users = got<ListUsersInGroupOperation>(R"({"Users": [{"Username": "jo"}], "NextToken": "n"})");
             ASSERT_EQ(users.users.value().size(), 1u);
             EXPECT_EQ(users.users->at(0).username, "jo");
             EXPECT_EQ(users.nextToken, "n");
             const auto deliveries = got<UpdateUserAttributesOperation>(
                 R"({"CodeDeliveryDetailsList": [{"AttributeName": "email", "DeliveryMedium": "EMAIL"}]})");
             ASSERT_EQ(deliveries.codeDeliveryDetailsList.value().size(), 1u);
             // The wire text EMAIL must map to the named case. An unknown case holding the same
             // letters is not what callers compare against.
             EXPECT_EQ(deliveries.codeDeliveryDetailsList->at(0).deliveryMedium, types::DeliveryMediumType::email);
         }},
        {"the records the update operations give, under their keys",
         [] {
             // value() on the fresh output throws if the record was not found under its key, so a
             // wrong key fails the test loudly and not through an empty name. The output is a
             // temporary that lives until the end of the whole expression.
             EXPECT_EQ(
                 got<UpdateGroupOperation>(R"({"Group": {"GroupName": "staff"}})").group.value().groupName, "staff");
             EXPECT_EQ(
                 got<UpdateIdentityProviderOperation>(R"({"IdentityProvider": {"ProviderName": "Corp"}})")
                     .identityProvider.value()
                     .providerName,
                 "Corp");
             EXPECT_EQ(
                 got<UpdateManagedLoginBrandingOperation>(
                     R"({"ManagedLoginBranding": {"ManagedLoginBrandingId": "b1"}})")
                     .managedLoginBranding.value()
                     .managedLoginBrandingId,
                 "b1");
             EXPECT_EQ(
                 got<UpdateUserPoolClientOperation>(R"({"UserPoolClient": {"ClientName": "web"}})")
                     .userPoolClient.value()
                     .clientName,
                 "web");
             EXPECT_EQ(
                 got<SetUICustomizationOperation>(R"({"UICustomization": {"CSS": ".a{}"}})")
                     .uiCustomization.value()
                     .css,
                 ".a{}");
             const auto clients = got<ListUserPoolClientsOperation>(R"({"UserPoolClients": [{"ClientName": "web"}]})");
             ASSERT_EQ(clients.userPoolClients.value().size(), 1u);
             EXPECT_EQ(clients.userPoolClients->at(0).clientName, "web");
         }},
        {"a provider or app client that does not read fails the update's output instead of vanishing",
         [] {
             // The null is inside a list of the nested record, and its error must reach the
             // caller. If the record were dropped instead, an update that succeeded would look as
             // if it had returned nothing.
             failsNotPresent<UpdateIdentityProviderOperation>(R"({"IdentityProvider": {"IdpIdentifiers": [null]}})");
             failsNotPresent<UpdateUserPoolClientOperation>(R"({"UserPoolClient": {"AllowedOAuthFlows": [null]}})");
             // A null record is not an unreadable one: it reads as absent, without an error.
             EXPECT_FALSE(got<UpdateUserPoolClientOperation>(R"({"UserPoolClient": null})").userPoolClient);
         }},
        {"an import job started and stopped, and a domain updated",
         [] {
             EXPECT_EQ(
                 got<StartUserImportJobOperation>(R"({"UserImportJob": {"JobId": "j1"}})").userImportJob.value().jobId,
                 "j1");
             // An empty response to a stop is no failure; the job is simply absent, so callers
             // have to check before they use it.
             EXPECT_FALSE(got<StopUserImportJobOperation>("{}").userImportJob);
             // This output has its members at the top level of the body and not under a record
             // key, unlike the updates in the rows above.
             const auto domain = got<UpdateUserPoolDomainOperation>(
                 R"({"SkyrelDomain": "d111.skyrel.example", "ManagedLoginVersion": 2})");
             EXPECT_EQ(domain.skyrelDomain, "d111.skyrel.example");
             EXPECT_EQ(domain.managedLoginVersion, 2);
         }},
    });
}

} // namespace
} // namespace clients::userpool::lastoperations
