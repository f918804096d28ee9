// The readers of the nested records, each row a JSON node and the record read from it field by field, or the one
// error a read may end with.
#include "clients/userpool/Structures.h"

#include "support/Bodies.h"

#include "clients/runners/JSONValues.h"

#include "clientruntime/Data.h"
#include "clientruntime/Document.h"
#include "clientruntime/DoubleDocument.h"
#include "clientruntime/ReaderError.h"
#include "clientruntime/json/Reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string_view>
#include <vector>

namespace clients::userpool {
namespace {

namespace types = OstrelIdentityProviderClientTypes;
using testing::bytes;

// Parses the text into a reader and hands it to the static read of T, which may be a nested record
// or a whole output. What Reader::from returns is a temporary that dies at the end of the return
// statement, so the record must not refer back to it.
template <typename T> T readNode(std::string_view json) {
    return T::read(*clientruntime::json::Reader::from(bytes(json)));
}

// Passes only when the read ends in a ReaderError whose case is requiredValueNotPresent. Another
// case of ReaderError fails the comparison, and an exception of another type is not caught here:
// it leaves the calling check and ends the test.
template <typename T> void expectNotPresent(std::string_view json) {
    try {
        (void)readNode<T>(json);
        // Reached only when the read returned a record. The failure is nonfatal, so a check that
        // calls this helper several times still goes through its remaining calls.
        ADD_FAILURE() << "read without failing";
    } catch (const clientruntime::ReaderError &error) {
        EXPECT_EQ(error.errorCase(), clientruntime::ReaderError::Case::requiredValueNotPresent);
    }
}

// A list of records read as an output reads it.
template <typename T> void expectListNotPresent(std::string_view json) {
    // The array is the root of the JSON here, with no key around it, so readList is tested apart
    // from the outputs that use it. It gets T::read as its element reader, and the error has to
    // escape the list instead of the bad element being skipped.
    try {
        (void)clients::runners::readList(*clientruntime::json::Reader::from(bytes(json)), &T::read);
        ADD_FAILURE() << "read without failing";
    } catch (const clientruntime::ReaderError &error) {
        EXPECT_EQ(error.errorCase(), clientruntime::ReaderError::Case::requiredValueNotPresent);
    }
}

// One case of a table. The name is a bare pointer that is not copied, so it must outlive the run;
// the string literals used below do.
struct Row {
    const char *name;
    std::function<void()> check;
};

// Runs the rows in order. A failed ASSERT inside a check returns from that lambda only, so the
// later rows still run, whereas an exception that escapes a check stops the whole table, as
// nothing here catches it.
void run(const std::vector<Row> &rows) {
    for (const Row &row : rows) {
        // The trace adds the row's name to each failure reported while it is in scope, including
        // those raised inside the shared helpers, whose own source position would not tell which
        // row failed. It is dropped at the end of each iteration.
        SCOPED_TRACE(row.name);
        row.check();
    }
}

// A record that a request sends back: content that does not read fails the read instead of becoming absent.
TEST(RecordReaders, RecordsSentBackFailRatherThanDropAMalformedMember) {
    run({
        {"a null sign-in factor fails the policies",
         [] {
             // One null after a good element is enough: the list is not shortened to PASSWORD, and
             // the sign-in policy is not left out either. The error passes through both levels up
             // to the policies.
             expectNotPresent<types::UserPoolPolicyType>(
                 R"({"SignInPolicy": {"AllowedFirstAuthFactors": ["PASSWORD", null]}})");
         }},
        {"a missing or null sign-in policy stays absent",
         [] {
             // A missing key and an explicit null must give the same result. Both nested records
             // are tried, as each is looked up under its own key.
             for (std::string_view json : {R"({})", R"({"SignInPolicy": null, "PasswordPolicy": null})"}) {
                 const auto p = readNode<types::UserPoolPolicyType>(json);
                 EXPECT_FALSE(p.signInPolicy);
                 EXPECT_FALSE(p.passwordPolicy);
             }
         }},
        {"a sign-in policy that is no object has its members absent",
         [] {
             // Only a missing key or a null makes the nested record absent. A string does count as
             // a value, so the record exists, but none of its keys can be found in it.
             const auto p = readNode<types::UserPoolPolicyType>(R"({"SignInPolicy": "x"})");
             ASSERT_TRUE(p.signInPolicy);
             EXPECT_FALSE(p.signInPolicy->allowedFirstAuthFactors);
         }},
        {"a good sign-in policy",
         [] {
             const auto p = readNode<types::UserPoolPolicyType>(
                 R"({"SignInPolicy": {"AllowedFirstAuthFactors": ["PASSWORD", "FACE"]}})");
             ASSERT_TRUE(p.signInPolicy);
             ASSERT_TRUE(p.signInPolicy->allowedFirstAuthFactors);
             // FACE matches no known case and is kept as sdkUnknown with its text, in its place in
             // the list. The parentheses around the vector are needed because the preprocessor
             // would otherwise split the macro's arguments at the comma inside the braces.
             EXPECT_EQ(
                 *p.signInPolicy->allowedFirstAuthFactors,
                 (std::vector{types::AuthFactorType::password, types::AuthFactorType::sdkUnknown("FACE")}));
         }},
    });
}

// Returns the raw tick count without converting units, so expectations such as 12.5 hold only
// while Instant counts in seconds and can hold a fraction. The optional must have a value, since
// using the arrow on an empty one is undefined.
double epochSeconds(const std::optional<clientruntime::Instant> &when) {
    return when->time_since_epoch().count();
}

// Attributes, deliveries and the parts of an authentication event.
TEST(RecordReaders, AttributesDeliveriesAndAuthEventParts) {
    run({
        {"an attribute from {} has an empty name and no value",
         [] {
             // Shows the two kinds of member side by side: a plain string falls back to empty when
             // its key is missing, while an optional one stays without a value. Neither makes the
             // read fail.
             const auto a = readNode<types::AttributeType>("{}");
             EXPECT_EQ(a.name, "");
             EXPECT_FALSE(a.value);
         }},
        {"a null name is empty, the value kept",
         [] {
             // A null for a plain string member is treated like a missing key. This differs from a
             // null inside a list, which fails the read, and it must not disturb the member that
             // follows.
             const auto a = readNode<types::AttributeType>(R"({"Name": null, "Value": "x"})");
             EXPECT_EQ(a.name, "");
             EXPECT_EQ(a.value, "x");
         }},
        {"a number under the name is empty",
         [] { EXPECT_EQ(readNode<types::AttributeType>(R"({"Name": 5})").name, ""); }},
        {"an unknown delivery medium is kept as its text, a number is absent",
         [] {
             // Text that matches no known case survives as sdkUnknown. A number is not text at
             // all, so it is not turned into an unknown case named 1 but leaves the member absent.
             EXPECT_EQ(
                 readNode<types::MFAOptionType>(R"({"DeliveryMedium": "FAX"})").deliveryMedium,
                 types::DeliveryMediumType::sdkUnknown("FAX"));
             EXPECT_FALSE(readNode<types::CodeDeliveryDetailsType>(R"({"DeliveryMedium": 1})").deliveryMedium);
         }},
        {"compromised credentials only from a JSON Boolean",
         [] {
             // The string "true" is not converted, so the member has no value. Put in a condition,
             // an optional tells only whether it holds a value, not what the value is.
             EXPECT_FALSE(readNode<types::EventRiskType>(R"({"CompromisedCredentialsDetected": "true"})")
                              .compromisedCredentialsDetected);
             // The comparison with false proves more than EXPECT_FALSE could: an optional without
             // a value does not equal false, so this passes only if the JSON false was really
             // read.
             EXPECT_EQ(
                 readNode<types::EventRiskType>(R"({"CompromisedCredentialsDetected": false})")
                     .compromisedCredentialsDetected,
                 false);
         }},
        {"a null challenge response fails the event",
         [] { expectNotPresent<types::AuthEventType>(R"({"ChallengeResponses": [{}, null]})"); }},
        {"one empty challenge response",
         [] {
             // The empty object is a valid element, unlike the null of the row before, so the list
             // has one record whose members are all absent. The size is asserted first because the
             // subscript below is not checked.
             const auto e = readNode<types::AuthEventType>(R"({"ChallengeResponses": [{}]})");
             ASSERT_TRUE(e.challengeResponses);
             ASSERT_EQ(e.challengeResponses->size(), 1u);
             EXPECT_FALSE((*e.challengeResponses)[0].challengeName || (*e.challengeResponses)[0].challengeResponse);
         }},
        {"a missing or null event risk is absent",
         [] {
             // The absence of the nested record is what counts here; the next row has the opposite
             // outcome for an empty object, so callers can tell "no risk" from "a risk without
             // details".
             EXPECT_FALSE(readNode<types::AuthEventType>("{}").eventRisk);
             EXPECT_FALSE(readNode<types::AuthEventType>(R"({"EventRisk": null})").eventRisk);
         }},
        {"an empty event risk, or one whose level is null, has its members absent",
         [] {
             // The null sits one level deeper in the second text: it empties the risk level, but
             // the event risk around it is still present.
             for (std::string_view json : {R"({"EventRisk": {}})", R"({"EventRisk": {"RiskLevel": null}})"}) {
                 const auto e = readNode<types::AuthEventType>(json);
                 ASSERT_TRUE(e.eventRisk);
                 EXPECT_FALSE(
                     e.eventRisk->riskDecision || e.eventRisk->riskLevel ||
                     e.eventRisk->compromisedCredentialsDetected);
             }
         }},
    });
}

// Policies, schema attributes, messages and device settings.
TEST(RecordReaders, PoliciesSchemaMessagesAndDevices) {
    run({
        {"a password policy from {}",
         [] {
             // Missing flags and lengths stay absent, but the validity of temporary passwords has
             // a default and reads as 0, so a caller cannot tell a missing key from a 0 that was
             // sent.
             const auto p = readNode<types::PasswordPolicyType>("{}");
             EXPECT_FALSE(p.minimumLength || p.passwordHistorySize);
             EXPECT_FALSE(p.requireUppercase || p.requireLowercase || p.requireNumbers || p.requireSymbols);
             EXPECT_EQ(p.temporaryPasswordValidityDays, 0);
         }},
        {"flags and numbers given as strings",
         [] {
             // Strings are not parsed into Booleans or integers: "true" does not set the flag and
             // "8" does not become 8. The mismatch leaves each member absent and does not fail the
             // read.
             const auto p = readNode<types::PasswordPolicyType>(R"({"RequireSymbols": "true", "MinimumLength": "8"})");
             EXPECT_FALSE(p.requireSymbols);
             EXPECT_FALSE(p.minimumLength);
         }},
        {"a recovery option from {}",
         [] {
             // Both members have a value even though no key was given: the number falls back to 0
             // and the enumeration to its unknown case, since there is no text to match against
             // the known ones.
             const auto r = readNode<types::RecoveryOptionType>("{}");
             EXPECT_EQ(r.priority, 0);
             EXPECT_EQ(r.name, types::RecoveryOptionNameType::sdkUnknown(""));
         }},
        {"a schema attribute without Mutable",
         [] {
             // The member carries a trailing underscore because mutable is a C++ keyword; the JSON
             // key is still Mutable. Leaving out that key must not affect the members read beside
             // it.
             const auto s = readNode<types::SchemaAttributeType>(R"({"Name": "email", "Required": true})");
             EXPECT_FALSE(s.mutable_);
             EXPECT_EQ(s.name, "email");
             EXPECT_EQ(s.required, true);
             EXPECT_EQ(readNode<types::SchemaAttributeType>(R"({"Mutable": false})").mutable_, false);
         }},
        {"the invitation's SMS text only under SMSMessage",
         [] {
             // Keys are matched by exact case, and the two templates spell theirs differently
             // although the C++ member has the same name in both. Making the keys uniform would
             // cause no error, only a message that silently reads as absent.
             EXPECT_FALSE(readNode<types::MessageTemplateType>(R"({"SmsMessage": "a"})").smsMessage);
             EXPECT_EQ(readNode<types::MessageTemplateType>(R"({"SMSMessage": "b"})").smsMessage, "b");
             EXPECT_EQ(readNode<types::VerificationMessageTemplateType>(R"({"SmsMessage": "c"})").smsMessage, "c");
         }},
        {"number bounds only from strings",
         [] {
             // The bounds are text members. The number 1 is not formatted as "1" and is absent,
             // while "9" is kept as the string it is and not turned into a number.
             const auto c = readNode<types::NumberAttributeConstraintsType>(R"({"MinValue": 1, "MaxValue": "9"})");
             EXPECT_FALSE(c.minValue);
             EXPECT_EQ(c.maxValue, "9");
         }},
        {"a null verified attribute fails the update settings",
         [] {
             // The list fails as a whole even though its first element is readable, so the
             // settings are never returned with only "email" in them.
             expectNotPresent<types::UserAttributeUpdateSettingsType>(
                 R"({"AttributesRequireVerificationBeforeUpdate": ["email", null]})");
         }},
        {"device settings from {}",
         [] {
             // No default is supplied for either flag, so a missing key stays distinguishable from
             // a false that was sent.
             const auto d = readNode<types::DeviceConfigurationType>("{}");
             EXPECT_FALSE(d.challengeRequiredOnNewDevice || d.deviceOnlyRememberedOnUserPrompt);
         }},
    });
}

// Triggers, messaging, multi-factor and add-on settings, and the small records beside them.
TEST(RecordReaders, TriggersMessagingMfaAndAddOns) {
    run({
        {"an empty trigger configuration has all fourteen members absent",
         [] {
             // The members are joined in one condition, so a failure says that some member has a
             // value but not which. A member added to the record is not covered until it is added
             // to this condition.
             const auto f = readNode<types::FunqoConfigType>("{}");
             EXPECT_FALSE(
                 f.preSignUp || f.customMessage || f.postConfirmation || f.preAuthentication || f.postAuthentication ||
                 f.defineAuthChallenge || f.createAuthChallenge || f.verifyAuthChallengeResponse ||
                 f.preTokenGeneration || f.userMigration || f.preTokenGenerationConfig || f.customSMSSender ||
                 f.customEmailSender || f.sarnetKeyID);
         }},
        {"a null trigger configuration is no record", [] { expectNotPresent<types::FunqoConfigType>("null"); }},
        {"the key identifier under SARNETKeyID",
         [] { EXPECT_EQ(readNode<types::FunqoConfigType>(R"({"SARNETKeyID": "k"})").sarnetKeyID, "k"); }},
        {"an empty custom SMS sender",
         [] {
             // An empty object is enough to make the sender present, and its two members then take
             // their defaults. The trigger configuration around it does not fail for the lack of
             // them.
             const auto f = readNode<types::FunqoConfigType>(R"({"CustomSMSSender": {}})");
             ASSERT_TRUE(f.customSMSSender);
             EXPECT_EQ(f.customSMSSender->funqoVersion, types::CustomSMSSenderFunqoVersionType::sdkUnknown(""));
             EXPECT_EQ(f.customSMSSender->funqoZerna, "");
         }},
        {"an unknown version is kept as its text",
         [] {
             // The version is an enumeration that new values can reach before this client knows
             // them, so V9_9 must be kept with its text and not fail the read. The second read
             // covers the default of the function member in a sibling record.
             const auto v = readNode<types::CustomEmailFunqoVersionConfigType>(R"({"FunqoVersion": "V9_9"})");
             EXPECT_EQ(v.funqoVersion, types::CustomEmailSenderFunqoVersionType::sdkUnknown("V9_9"));
             EXPECT_EQ(readNode<types::PreTokenGenerationVersionConfigType>("{}").funqoZerna, "");
         }},
        {"an empty SMS configuration",
         [] {
             // One member is a plain string with an empty default, the other two are optional. The
             // next row repeats the pattern with an enumeration as the member that has a default.
             const auto s = readNode<types::SmsConfigurationType>("{}");
             EXPECT_EQ(s.pellixCallerZerna, "");
             EXPECT_FALSE(s.externalId || s.pellixRegion);
         }},
        {"empty add-ons",
         [] {
             const auto a = readNode<types::UserPoolAddOnsType>("{}");
             EXPECT_EQ(a.advancedSecurityMode, types::AdvancedSecurityModeType::sdkUnknown(""));
             EXPECT_FALSE(a.advancedSecurityAdditionalFlows);
         }},
        {"an SMS multi-factor configuration given as a string",
         [] {
             // Here the root node itself is a JSON string. The read succeeds because a node that
             // is no object simply has no keys to find; only a null root is refused, as the next
             // row shows for another record.
             const auto m = readNode<types::SmsMfaConfigType>(R"("text")");
             EXPECT_FALSE(m.smsAuthenticationMessage || m.smsConfiguration);
         }},
        {"software-token settings {} and null",
         [] {
             // The two inputs mark the border: an empty object is a record without content,
             // whereas a null is no record and ends in the error.
             EXPECT_FALSE(readNode<types::SoftwareTokenMfaConfigType>("{}").enabled);
             expectNotPresent<types::SoftwareTokenMfaConfigType>("null");
         }},
        {"an empty custom domain",
         [] { EXPECT_EQ(readNode<types::CustomDomainConfigType>("{}").certificateZerna, ""); }},
    });
}

// Users, devices, groups and authentication events: records only read, whose nested members keep the lenient
// reading.
TEST(RecordReaders, UsersDevicesGroupsAndEvents) {
    run({
        {"a user from {}",
         [] {
             // The enabled flag is tested apart from the others because it falls back to false, as
             // the next row also shows, while the members in the condition below are absent.
             const auto u = readNode<types::UserType>("{}");
             EXPECT_FALSE(u.enabled);
             EXPECT_FALSE(
                 u.username || u.attributes || u.userCreateDate || u.userLastModifiedDate || u.userStatus ||
                 u.mfaOptions);
         }},
        {"a null or string Enabled is false",
         [] {
             // Neither a null nor the text "true" enables the user. The text is the case to watch:
             // a reader that converted strings would give true here.
             EXPECT_FALSE(readNode<types::UserType>(R"({"Enabled": null})").enabled);
             EXPECT_FALSE(readNode<types::UserType>(R"({"Enabled": "true"})").enabled);
         }},
        {"an unknown status is kept as its text",
         [] {
             EXPECT_EQ(
                 readNode<types::UserType>(R"({"UserStatus": "FROZEN"})").userStatus,
                 types::UserStatusType::sdkUnknown("FROZEN"));
         }},
        {"dates are epoch seconds, from numbers and numeric text",
         [] {
             // Zero is a real date, so the presence of the value is asserted before its count is
             // compared; a reader that took 0 for "no date" would fail here. The second date comes
             // from text and keeps its fraction, 12.5.
             const auto u = readNode<types::UserType>(R"({"UserCreateDate": 0, "UserLastModifiedDate": "12.5"})");
             ASSERT_TRUE(u.userCreateDate);
             EXPECT_EQ(epochSeconds(u.userCreateDate), 0);
             ASSERT_TRUE(u.userLastModifiedDate);
             EXPECT_EQ(epochSeconds(u.userLastModifiedDate), 12.5);
         }},
        {"infinite and overflowing dates are absent",
         [] {
             // 1e400 is beyond the largest double, about 1.8e308, so neither date is finite. Both
             // become absent without failing the read, and the user name after them shows that the
             // rest of the record is still read.
             const auto u = readNode<types::UserType>(
                 R"({"UserCreateDate": "inf", "UserLastModifiedDate": 1e400, "Username": "kept"})");
             EXPECT_FALSE(u.userCreateDate || u.userLastModifiedDate);
             EXPECT_EQ(u.username, "kept");
         }},
        {"the MFA options under MFAOptions",
         [] {
             // The key has all of MFA in upper case, while the C++ member begins in lower case.
             // The nested key is compared too, so the list must have been read through the
             // option's own reader.
             const auto u = readNode<types::UserType>(R"({"MFAOptions": [{"AttributeName": "phone_number"}]})");
             ASSERT_TRUE(u.mfaOptions);
             EXPECT_EQ((*u.mfaOptions)[0].attributeName, "phone_number");
         }},
        {"a precedence given as a string is absent",
         [] { EXPECT_FALSE(readNode<types::GroupType>(R"({"Precedence": "1"})").precedence); }},
        {"a null attribute fails the user",
         [] { expectNotPresent<types::UserType>(R"({"Attributes": [{"Name": "a"}, null]})"); }},
        {"empty feedback",
         [] {
             // An empty object gives present feedback: the value and the provider take their
             // defaults, and only the date, which has none, is absent.
             const auto e = readNode<types::AuthEventType>(R"({"EventFeedback": {}})");
             ASSERT_TRUE(e.eventFeedback);
             EXPECT_EQ(e.eventFeedback->feedbackValue, types::FeedbackValueType::sdkUnknown(""));
             EXPECT_EQ(e.eventFeedback->provider, "");
             EXPECT_FALSE(e.eventFeedback->feedbackDate);
         }},
        {"null feedback is absent, string feedback has its members at their defaults",
         [] {
             // Only the null removes the feedback. The string leaves it present with nothing found
             // inside, just as the string given for a sign-in policy did in the first test.
             EXPECT_FALSE(readNode<types::AuthEventType>(R"({"EventFeedback": null})").eventFeedback);
             const auto e = readNode<types::AuthEventType>(R"({"EventFeedback": "x"})");
             ASSERT_TRUE(e.eventFeedback);
             EXPECT_EQ(e.eventFeedback->provider, "");
         }},
        {"a null element fails a list of users, devices, groups or events",
         [] {
             // The first call reads a bare array, the other three go through an output and its
             // key. In each case a single null discards the whole list, including the readable
             // empty records before it.
             expectListNotPresent<types::UserType>("[{}, null]");
             expectNotPresent<AdminListDevicesOutput>(R"({"Devices": [null]})");
             expectNotPresent<AdminListGroupsForUserOutput>(R"({"Groups": [{}, null]})");
             expectNotPresent<AdminListUserAuthEventsOutput>(R"({"AuthEvents": [{}, null]})");
         }},
    });
}

// The pool, app-client and risk settings go back in UpdateUserPool, UpdateUserPoolClient and SetRiskConfiguration:
// a nested record whose content does not read fails the read, up to the output that holds it.
TEST(RecordReaders, SettingsSentBackFailOnAMalformedRecord) {
    run({
        {"a null recovery mechanism fails the pool and the output",
         [] {
             // The null lies inside a list, inside the recovery setting, inside the pool. The
             // second read wraps the same pool in its output, to show that no level on the way up
             // catches the error and turns it into an absent member.
             expectNotPresent<types::UserPoolType>(R"({"AccountRecoverySetting": {"RecoveryMechanisms": [null]}})");
             expectNotPresent<DescribeUserPoolOutput>(
                 R"({"UserPool": {"AccountRecoverySetting": {"RecoveryMechanisms": [null]}}})");
         }},
        {"a missing or null recovery setting stays absent",
         [] {
             // The strict reading applies to malformed content only. A nested record that is
             // missing or null is still plainly absent, also when it is the pool itself within the
             // output.
             EXPECT_FALSE(readNode<types::UserPoolType>("{}").accountRecoverySetting);
             EXPECT_FALSE(readNode<types::UserPoolType>(R"({"AccountRecoverySetting": null})").accountRecoverySetting);
             EXPECT_FALSE(readNode<DescribeUserPoolOutput>(R"({"UserPool": null})").userPool);
         }},
        {"a number in the blocked ranges fails the risk configuration and the output",
         [] {
             // An element of the wrong type ends in the same error as a null one: the number 1 is
             // not formatted as text, and the good range before it does not save the list.
             expectNotPresent<types::RiskConfigurationType>(
                 R"({"UserPoolId": "p", "RiskExceptionConfiguration": {"BlockedIPRangeList": ["10.0.0.0/8", 1]}})");
             expectNotPresent<DescribeRiskConfigurationOutput>(
                 R"({"RiskConfiguration": {"RiskExceptionConfiguration": {"BlockedIPRangeList": [1]}}})");
         }},
        {"blocked ranges given as a string are no list, the rest intact",
         [] {
             // The counterpart of the row above: when the whole value has the wrong type there is
             // no list to read, so the member is absent and nothing fails. The skipped ranges come
             // from their own key and stay intact.
             const auto r = readNode<types::RiskConfigurationType>(
                 R"({"RiskExceptionConfiguration": {"BlockedIPRangeList": "10.0.0.0/8", "SkippedIPRangeList": ["a"]}})");
             ASSERT_TRUE(r.riskExceptionConfiguration);
             EXPECT_FALSE(r.riskExceptionConfiguration->blockedIPRangeList);
             EXPECT_EQ(r.riskExceptionConfiguration->skippedIPRangeList, std::vector<std::string>{"a"});
         }},
        {"a null event filter fails the risk configuration",
         [] {
             expectNotPresent<types::RiskConfigurationType>(
                 R"({"CompromisedCredentialsRiskConfiguration": {"EventFilter": ["SIGN_IN", null]}})");
         }},
        {"a null callback URL fails the app client and the output",
         [] {
             // The app client is read alone first and then within its output, so a failure here
             // tells whether the client's reader or the output's reader let the null through.
             expectNotPresent<types::UserPoolClientType>(R"({"CallbackURLs": ["https://a", null]})");
             expectNotPresent<DescribeUserPoolClientOutput>(R"({"UserPoolClient": {"CallbackURLs": [null]}})");
         }},
        {"a number among the provider details fails the provider and the output",
         [] {
             // Maps are as strict as lists about a wrong type: the number under "n" fails the
             // provider although "a" is readable. A null value is treated differently, as a later
             // row on provider details shows.
             expectNotPresent<types::IdentityProviderType>(R"({"ProviderDetails": {"a": "b", "n": 1}})");
             expectNotPresent<DescribeIdentityProviderOutput>(R"({"IdentityProvider": {"ProviderDetails": {"n": 1}}})");
         }},
        {"a null asset fails the branding and the output",
         [] {
             // Only the output is read, so the error has to pass through the asset list, the
             // branding and the output before it reaches the helper.
             expectNotPresent<DescribeManagedLoginBrandingOutput>(R"({"ManagedLoginBranding": {"Assets": [null]}})");
         }},
        {"a null scope fails the resource server and the output",
         [] { expectNotPresent<DescribeResourceServerOutput>(R"({"ResourceServer": {"Scopes": [{}, null]}})"); }},
    });
}

// App clients, resource servers, domains and branding assets.
TEST(RecordReaders, AppClientPartsResourceServersDomainsAndAssets) {
    run({
        {"an asset from {} has the unknown case thrice and nothing else",
         [] {
             // The three enumerations have no text to match, so each falls back to the unknown
             // case. The bytes and the resource identifier are optional and stay absent.
             const auto a = readNode<types::AssetType>("{}");
             EXPECT_EQ(a.category, types::AssetCategoryType::sdkUnknown(""));
             EXPECT_EQ(a.colorMode, types::ColorSchemeModeType::sdkUnknown(""));
             EXPECT_EQ(a.extension, types::AssetExtensionType::sdkUnknown(""));
             EXPECT_FALSE(a.bytes);
             EXPECT_FALSE(a.resourceId);
         }},
        {"bytes that are not Base64 are absent, Base64 is decoded",
         [] {
             // The asterisks and the space are outside the Base64 alphabet, so the text cannot be
             // decoded; the member is then absent, neither an empty buffer nor an error.
             EXPECT_FALSE(readNode<types::AssetType>(R"({"Bytes": "*not base64*"})").bytes);
             // Four Base64 characters carry 24 bits, so this text gives exactly three bytes and
             // needs no padding. It includes a slash, which belongs to the standard alphabet but
             // not to the URL-safe one.
             const auto a = readNode<types::AssetType>(R"({"Bytes": "AAH/", "Category": "FORM_LOGO"})");
             EXPECT_EQ(a.bytes, (clientruntime::Data{0x00, 0x01, 0xff}));
             EXPECT_EQ(a.category, types::AssetCategoryType::formLogo);
         }},
        {"an empty scope has an empty name and description; a null scope fails the server",
         [] {
             // An empty object is accepted as a scope with default texts, so the list keeps one
             // element. The last read has a good scope before the null and must still fail.
             const auto r = readNode<types::ResourceServerType>(R"({"Scopes": [{}]})");
             ASSERT_TRUE(r.scopes);
             ASSERT_EQ(r.scopes->size(), 1U);
             EXPECT_EQ(r.scopes->front().scopeName, "");
             EXPECT_EQ(r.scopes->front().scopeDescription, "");
             expectNotPresent<types::ResourceServerType>(R"({"Scopes": [{"ScopeName": "a"}, null]})");
         }},
        {"a domain's account id under its upper-case key; a version as a string is absent",
         [] {
             // The version as text is absent while the two text members beside it are read. The
             // separate read with the number 2 proves that the key itself is right and only the
             // type was refused.
             const auto d = readNode<types::DomainDescriptionType>(
                 R"({"TAZUAccountId": "123", "ManagedLoginVersion": "2", "Domain": "d"})");
             EXPECT_EQ(d.tazuAccountId, "123");
             EXPECT_EQ(d.domain, "d");
             EXPECT_FALSE(d.managedLoginVersion);
             EXPECT_EQ(readNode<types::DomainDescriptionType>(R"({"ManagedLoginVersion": 2})").managedLoginVersion, 2);
         }},
        {"refresh-token rotation from {}",
         [] {
             // The rotation is read through the app client, so the row also covers the key under
             // which it is nested. The feature has a default, the grace period does not.
             const auto c = readNode<types::UserPoolClientType>(R"({"RefreshTokenRotation": {}})");
             ASSERT_TRUE(c.refreshTokenRotation);
             EXPECT_EQ(c.refreshTokenRotation->feature, types::FeatureType::sdkUnknown(""));
             EXPECT_FALSE(c.refreshTokenRotation->retryGracePeriodSeconds);
         }},
        {"analytics from {}",
         [] {
             // The empty object must give a present configuration. Sharing user data is then off,
             // and the four identifiers are without a value.
             const auto c = readNode<types::UserPoolClientType>(R"({"AnalyticsConfiguration": {}})");
             ASSERT_TRUE(c.analyticsConfiguration);
             EXPECT_FALSE(c.analyticsConfiguration->userDataShared);
             EXPECT_FALSE(c.analyticsConfiguration->applicationId);
             EXPECT_FALSE(c.analyticsConfiguration->applicationZerna);
             EXPECT_FALSE(c.analyticsConfiguration->roleZerna);
             EXPECT_FALSE(c.analyticsConfiguration->externalId);
         }},
    });
}

// The parts of a risk configuration.
TEST(RecordReaders, RiskConfigurationParts) {
    run({
        {"a low action from {}",
         [] {
             // The presence of each action follows its own key: the empty low action exists with
             // defaults, while the medium action, whose key is missing, is absent.
             const auto a = readNode<types::AccountTakeoverActionsType>(R"({"LowAction": {}})");
             ASSERT_TRUE(a.lowAction);
             EXPECT_FALSE(a.lowAction->notify);
             EXPECT_EQ(a.lowAction->eventAction, types::AccountTakeoverEventActionType::sdkUnknown(""));
             EXPECT_FALSE(a.mediumAction);
         }},
        {"a block e-mail from {} has an empty subject and no bodies; null is absent",
         [] {
             // One text holds both outcomes, an empty object and a null for two e-mails of the
             // same configuration, so the treatment of one must not spill over to the other.
             const auto n = readNode<types::NotifyConfigurationType>(R"({"BlockEmail": {}, "MfaEmail": null})");
             ASSERT_TRUE(n.blockEmail);
             EXPECT_EQ(n.blockEmail->subject, "");
             EXPECT_FALSE(n.blockEmail->htmlBody);
             EXPECT_FALSE(n.blockEmail->textBody);
             EXPECT_FALSE(n.mfaEmail);
             EXPECT_FALSE(readNode<types::NotifyConfigurationType>(R"({"BlockEmail": null})").blockEmail);
         }},
        {"a notify configuration from {} has only an empty source",
         [] {
             // The source is the only member with a default; the others stay absent. The actions
             // belong to the outer record and are absent because their key is missing.
             const auto t = readNode<types::AccountTakeoverRiskConfigurationType>(R"({"NotifyConfiguration": {}})");
             ASSERT_TRUE(t.notifyConfiguration);
             EXPECT_EQ(t.notifyConfiguration->sourceZerna, "");
             EXPECT_FALSE(t.notifyConfiguration->from);
             EXPECT_FALSE(t.notifyConfiguration->replyTo);
             EXPECT_FALSE(t.notifyConfiguration->blockEmail);
             EXPECT_FALSE(t.actions);
         }},
        {"an unknown event filter keeps its text",
         [] {
             // The list holds a known and an unknown filter. Both are kept in their order, so an
             // unknown one neither drops out nor fails the list.
             const auto c =
                 readNode<types::CompromisedCredentialsRiskConfigurationType>(R"({"EventFilter": ["SIGN_UP", "X"]})");
             EXPECT_EQ(
                 c.eventFilter, (std::vector{types::EventFilterType::signUp, types::EventFilterType::sdkUnknown("X")}));
         }},
        {"a null risk exception configuration beside readable members",
         [] {
             // The null removes only its own member; the keys before and after it are still read.
             // The line break inside the raw string is part of the text, and JSON treats it as
             // white space between members.
             const auto r = readNode<types::RiskConfigurationType>(
                 R"({"UserPoolId": "p", "ClientId": "c", "RiskExceptionConfiguration": null, "LastModifiedDate": 10,
                     "CompromisedCredentialsRiskConfiguration": {"Actions": {"EventAction": "BLOCK"}}})");
             EXPECT_FALSE(r.riskExceptionConfiguration);
             EXPECT_EQ(r.userPoolId, "p");
             EXPECT_EQ(r.clientId, "c");
             EXPECT_EQ(epochSeconds(r.lastModifiedDate), 10);
             // Two nested records lie on the way to the action, so each is asserted before it is
             // dereferenced; a failed assertion leaves the row instead of reaching into an empty
             // optional.
             ASSERT_TRUE(r.compromisedCredentialsRiskConfiguration);
             ASSERT_TRUE(r.compromisedCredentialsRiskConfiguration->actions);
             EXPECT_EQ(
                 r.compromisedCredentialsRiskConfiguration->actions->eventAction,
                 types::CompromisedCredentialsEventActionType::block);
         }},
    });
}

// The user pool.
TEST(RecordReaders, UserPool) {
    run({
        {"a pool from {} has only its user count",
         [] {
             // The user count is the one member compared with a value, as it falls back to 0. The
             // members checked below are a sample of the optional ones, not the full record.
             const auto p = readNode<types::UserPoolType>("{}");
             EXPECT_EQ(p.estimatedNumberOfUsers, 0);
             EXPECT_FALSE(p.id);
             EXPECT_FALSE(p.policies);
             EXPECT_FALSE(p.usernameConfiguration);
             EXPECT_FALSE(p.userPoolTags);
             EXPECT_FALSE(p.userPoolTier);
             EXPECT_FALSE(p.zerna);
         }},
        {"the user count: null is 0, 12 is 12",
         [] {
             // A null count gives the same 0 as a missing one. The second read uses 12 because a
             // result of 0 could also come from the default and would prove nothing about the key.
             EXPECT_EQ(readNode<types::UserPoolType>(R"({"EstimatedNumberOfUsers": null})").estimatedNumberOfUsers, 0);
             EXPECT_EQ(readNode<types::UserPoolType>(R"({"EstimatedNumberOfUsers": 12})").estimatedNumberOfUsers, 12);
         }},
        {"a username configuration from {} is case-insensitive, not absent; null is absent",
         [] {
             // The empty object and the null must not be merged: the first gives a configuration
             // whose case sensitivity is false, the second gives no configuration at all.
             const auto p = readNode<types::UserPoolType>(R"({"UsernameConfiguration": {}})");
             ASSERT_TRUE(p.usernameConfiguration);
             EXPECT_EQ(p.usernameConfiguration->caseSensitive, false);
             EXPECT_FALSE(readNode<types::UserPoolType>(R"({"UsernameConfiguration": null})").usernameConfiguration);
         }},
        {"a null verified attribute and a number tag fail the pool; a null tag is left out",
         [] {
             // A null breaks a list, but in a map it only drops its own entry: {"a": "b", "n":
             // null} becomes a map with the single pair a and b. A number in the same place fails
             // the whole pool.
             expectNotPresent<types::UserPoolType>(R"({"AutoVerifiedAttributes": ["email", null]})");
             expectNotPresent<types::UserPoolType>(R"({"UserPoolTags": {"a": "b", "n": 1}})");
             const auto p = readNode<types::UserPoolType>(R"({"UserPoolTags": {"a": "b", "n": null}})");
             EXPECT_EQ(p.userPoolTags, (std::map<std::string, std::string>{{"a", "b"}}));
         }},
        {"the resource name under Zerna; an unknown tier keeps its text",
         [] {
             const auto p = readNode<types::UserPoolType>(R"({"Zerna": "zrn:p", "UserPoolTier": "GOLD"})");
             EXPECT_EQ(p.zerna, "zrn:p");
             EXPECT_EQ(p.userPoolTier, types::UserPoolTierType::sdkUnknown("GOLD"));
         }},
    });
}

// The app client.
TEST(RecordReaders, AppClient) {
    run({
        {"an app client from {} has only its refresh-token validity",
         [] {
             // Only the refresh-token validity has a default, 0. The access-token validity is
             // absent instead, so the two must not be given the same type or handled as a pair.
             const auto c = readNode<types::UserPoolClientType>("{}");
             EXPECT_EQ(c.refreshTokenValidity, 0);
             EXPECT_FALSE(c.accessTokenValidity);
             EXPECT_FALSE(c.clientId);
             EXPECT_FALSE(c.enableTokenRevocation);
             EXPECT_FALSE(c.callbackURLs);
             EXPECT_FALSE(c.tokenValidityUnits);
         }},
        {"a refresh-token validity without the access one; as a string it is 0",
         [] {
             // Each validity comes from its own key, so 30 for one does not fill the other. Given
             // as text, the value is not parsed and falls back to the default 0, where an optional
             // member would be absent.
             const auto c = readNode<types::UserPoolClientType>(R"({"RefreshTokenValidity": 30})");
             EXPECT_EQ(c.refreshTokenValidity, 30);
             EXPECT_FALSE(c.accessTokenValidity);
             EXPECT_EQ(
                 readNode<types::UserPoolClientType>(R"({"RefreshTokenValidity": "30"})").refreshTokenValidity, 0);
         }},
        {"token revocation false is false, missing is absent",
         [] {
             // Compared with false and not merely tested as a condition, because a member without
             // a value would pass such a test as well; an empty optional does not equal false.
             EXPECT_EQ(
                 readNode<types::UserPoolClientType>(R"({"EnableTokenRevocation": false})").enableTokenRevocation,
                 false);
         }},
        {"no callback URLs is an empty list; a null one fails",
         [] {
             // An empty array is a value: the member holds a list without elements. An absent
             // member would not compare equal to it, so a reader that dropped empty lists would
             // fail here.
             EXPECT_EQ(
                 readNode<types::UserPoolClientType>(R"({"CallbackURLs": []})").callbackURLs,
                 std::vector<std::string>{});
             expectNotPresent<types::UserPoolClientType>(R"({"CallbackURLs": ["https://a", null]})");
         }},
        {"an unknown OAuth flow keeps its text; null units are absent",
         [] {
             // The known flow becomes its own case and "device" an unknown one with its text. The
             // null for the units sits in the same client and leaves only that member absent.
             const auto c = readNode<types::UserPoolClientType>(
                 R"({"AllowedOAuthFlows": ["code", "device"], "TokenValidityUnits": null})");
             EXPECT_EQ(
                 c.allowedOAuthFlows,
                 (std::vector{types::OAuthFlowType::code, types::OAuthFlowType::sdkUnknown("device")}));
             EXPECT_FALSE(c.tokenValidityUnits);
         }},
    });
}

// Identity providers, branding, import jobs and UI customisation.
TEST(RecordReaders, ProvidersBrandingImportJobsAndUICustomization) {
    run({
        {"an import job from {} has three zero counts",
         [] {
             // The three counts fall back to 0, while the identifier and the status stay absent,
             // so a job without a status is not mistaken for one in some default state.
             const auto j = readNode<types::UserImportJobType>("{}");
             EXPECT_EQ(j.importedUsers, 0);
             EXPECT_EQ(j.skippedUsers, 0);
             EXPECT_EQ(j.failedUsers, 0);
             EXPECT_FALSE(j.jobId);
             EXPECT_FALSE(j.status);
         }},
        {"a branding from {} does not use the provided values",
         [] {
             const auto b = readNode<types::ManagedLoginBrandingType>("{}");
             EXPECT_FALSE(b.useOstrelProvidedValues);
             EXPECT_FALSE(b.settings);
             EXPECT_FALSE(b.assets);
         }},
        {"settings of any shape are one document",
         [] {
             // The settings have no fixed record type. The text mixes a nested object, an array,
             // numbers, Booleans and a string, so that each must keep its own kind within the
             // document.
             const auto b = readNode<types::ManagedLoginBrandingType>(
                 R"({"Settings": {"a": {"b": [1, true, "x"]}, "c": false, "d": 7}})");
             ASSERT_TRUE(b.settings);
             // JSON numbers become double documents.
             using clientruntime::Document;
             // Names the number's type in the expectation, instead of leaving it to whatever
             // Document would make of a bare 1 or 7. Both numbers below go through it.
             const auto number = [](double n) { return Document(clientruntime::DoubleDocument(n)); };
             EXPECT_EQ(
                 *b.settings,
                 Document::map(
                     {{"a", Document::map({{"b", Document::list({number(1), true, "x"})}})},
                      {"c", false},
                      {"d", number(7)}}));
         }},
        {"provider details: {} is empty, a null value is left out, a number fails",
         [] {
             // An empty object is a present map without entries, not an absent one. The
             // parentheses keep the comma between the template arguments from splitting the
             // macro's arguments.
             EXPECT_EQ(
                 readNode<types::IdentityProviderType>(R"({"ProviderDetails": {}})").providerDetails,
                 (std::map<std::string, std::string>{}));
             // The entry with the null is left out and the other is kept, so the map has one pair.
             // This is the same rule as for the pool's tags.
             EXPECT_EQ(
                 readNode<types::IdentityProviderType>(R"({"ProviderDetails": {"a": "b", "c": null}})").providerDetails,
                 (std::map<std::string, std::string>{{"a", "b"}}));
             expectNotPresent<types::IdentityProviderType>(R"({"ProviderDetails": {"n": 1}})");
         }},
        {"an unknown provider type keeps its text",
         [] {
             EXPECT_EQ(
                 readNode<types::IdentityProviderType>(R"({"ProviderType": "LDAP"})").providerType,
                 types::IdentityProviderTypeType::sdkUnknown("LDAP"));
         }},
        {"the style sheet and its version under their upper-case keys",
         [] {
             // The third key differs from the first only in case and comes last with another
             // value. A lookup that ignored case could take "x" for the style sheet.
             const auto u = readNode<types::UICustomizationType>(R"({"CSS": ".a{}", "CSSVersion": "3", "Css": "x"})");
             EXPECT_EQ(u.css, ".a{}");
             EXPECT_EQ(u.cssVersion, "3");
         }},
    });
}

// Every key of the pool's and the app client's tables reaches its member.
TEST(RecordReaders, EveryKeyOfAPoolAndAnAppClient) {
    // Members that could be mixed up get different values, such as 10 and 20 for the dates, s1 and
    // s2 for the messages and d and cd for the domains, so that a swapped key shows. A count with
    // a default gets 12 instead of 0, so a missed key shows too. A key added to the reader needs
    // an entry here and an expectation below.
    const auto p = readNode<types::UserPoolType>(R"({
        "Id": "us-1_a", "Name": "pool", "Policies": {"PasswordPolicy": {}},
        "DeletionProtection": "ACTIVE", "FunqoConfig": {"CustomMessage": "fn:m"}, "Status": "Enabled",
        "LastModifiedDate": 20, "CreationDate": 10, "SchemaAttributes": [{"Name": "nick"}],
        "AutoVerifiedAttributes": ["email"], "AliasAttributes": ["phone_number"], "UsernameAttributes": ["email"],
        "SmsVerificationMessage": "s1", "EmailVerificationMessage": "e1", "EmailVerificationSubject": "e2",
        "VerificationMessageTemplate": {"EmailSubject": "t"}, "SmsAuthenticationMessage": "s2",
        "UserAttributeUpdateSettings": {"AttributesRequireVerificationBeforeUpdate": ["email"]},
        "MfaConfiguration": "ON", "DeviceConfiguration": {"ChallengeRequiredOnNewDevice": true},
        "EstimatedNumberOfUsers": 12, "EmailConfiguration": {"From": "f"}, "SmsConfiguration": {"ExternalId": "x"},
        "UserPoolTags": {"k": "v"}, "SmsConfigurationFailure": "sf", "EmailConfigurationFailure": "ef",
        "Domain": "d", "CustomDomain": "cd", "AdminCreateUserConfig": {"AllowAdminCreateUserOnly": true},
        "UserPoolAddOns": {"AdvancedSecurityMode": "AUDIT"}, "UsernameConfiguration": {"CaseSensitive": true},
        "Zerna": "zrn:p", "AccountRecoverySetting": {"RecoveryMechanisms": [{"Name": "admin_only", "Priority": 1}]},
        "UserPoolTier": "PLUS"})");
    EXPECT_EQ(p.id, "us-1_a");
    EXPECT_EQ(p.name, "pool");
    // Unlike in the tables above, this assertion stands in the test body itself: if it fails, the
    // whole test ends, and the app client further down is not checked.
    ASSERT_TRUE(p.policies);
    // The password policy was given as an empty object, so only its presence can be tested here;
    // its members have their own rows in an earlier test.
    EXPECT_TRUE(p.policies->passwordPolicy);
    EXPECT_EQ(p.deletionProtection, types::DeletionProtectionType::active);
    ASSERT_TRUE(p.funqoConfig);
    EXPECT_EQ(p.funqoConfig->customMessage, "fn:m");
    EXPECT_EQ(p.status, types::StatusType::enabled);
    EXPECT_EQ(epochSeconds(p.lastModifiedDate), 20);
    EXPECT_EQ(epochSeconds(p.creationDate), 10);
    ASSERT_TRUE(p.schemaAttributes);
    ASSERT_EQ(p.schemaAttributes->size(), 1U);
    EXPECT_EQ(p.schemaAttributes->front().name, "nick");
    // The three attribute lists have three separate enumeration types, although two of them use
    // the same text, "email". The vector's element type is deduced from the case named, so a
    // mix-up of the types would not compile or compare.
    EXPECT_EQ(p.autoVerifiedAttributes, std::vector{types::VerifiedAttributeType::email});
    EXPECT_EQ(p.aliasAttributes, std::vector{types::AliasAttributeType::phoneNumber});
    EXPECT_EQ(p.usernameAttributes, std::vector{types::UsernameAttributeType::email});
    EXPECT_EQ(p.smsVerificationMessage, "s1");
    EXPECT_EQ(p.emailVerificationMessage, "e1");
    EXPECT_EQ(p.emailVerificationSubject, "e2");
    ASSERT_TRUE(p.verificationMessageTemplate);
    EXPECT_EQ(p.verificationMessageTemplate->emailSubject, "t");
    EXPECT_EQ(p.smsAuthenticationMessage, "s2");
    ASSERT_TRUE(p.userAttributeUpdateSettings);
    EXPECT_EQ(
        p.userAttributeUpdateSettings->attributesRequireVerificationBeforeUpdate,
        std::vector{types::VerifiedAttributeType::email});
    EXPECT_EQ(p.mfaConfiguration, types::UserPoolMfaType::on);
    ASSERT_TRUE(p.deviceConfiguration);
    EXPECT_EQ(p.deviceConfiguration->challengeRequiredOnNewDevice, true);
    EXPECT_EQ(p.estimatedNumberOfUsers, 12);
    ASSERT_TRUE(p.emailConfiguration);
    EXPECT_EQ(p.emailConfiguration->from, "f");
    ASSERT_TRUE(p.smsConfiguration);
    EXPECT_EQ(p.smsConfiguration->externalId, "x");
    EXPECT_EQ(p.userPoolTags, (std::map<std::string, std::string>{{"k", "v"}}));
    EXPECT_EQ(p.smsConfigurationFailure, "sf");
    EXPECT_EQ(p.emailConfigurationFailure, "ef");
    EXPECT_EQ(p.domain, "d");
    EXPECT_EQ(p.customDomain, "cd");
    ASSERT_TRUE(p.adminCreateUserConfig);
    // The flag is sent as true, so a key that was not found cannot pass by way of a false or
    // absent member.
    EXPECT_TRUE(p.adminCreateUserConfig->allowAdminCreateUserOnly);
    ASSERT_TRUE(p.userPoolAddOns);
    EXPECT_EQ(p.userPoolAddOns->advancedSecurityMode, types::AdvancedSecurityModeType::audit);
    ASSERT_TRUE(p.usernameConfiguration);
    EXPECT_EQ(p.usernameConfiguration->caseSensitive, true);
    EXPECT_EQ(p.zerna, "zrn:p");
    ASSERT_TRUE(p.accountRecoverySetting);
    ASSERT_TRUE(p.accountRecoverySetting->recoveryMechanisms);
    ASSERT_EQ(p.accountRecoverySetting->recoveryMechanisms->size(), 1U);
    // The JSON name admin_only is matched to a known case, not kept as unknown text. The priority
    // is 1 because 0 is what a missing key would give.
    EXPECT_EQ(p.accountRecoverySetting->recoveryMechanisms->front().name, types::RecoveryOptionNameType::adminOnly);
    EXPECT_EQ(p.accountRecoverySetting->recoveryMechanisms->front().priority, 1);
    EXPECT_EQ(p.userPoolTier, types::UserPoolTierType::plus);

    // The same scheme for the app client: the three validities are 30, 60 and 61, and the three
    // units differ as well, so neither group can be read from a neighbour's key unnoticed.
    const auto c = readNode<types::UserPoolClientType>(R"({
        "UserPoolId": "us-1_a", "ClientName": "app", "ClientId": "cid", "ClientSecret": "sec",
        "LastModifiedDate": 20, "CreationDate": 10, "RefreshTokenValidity": 30, "AccessTokenValidity": 60,
        "IdTokenValidity": 61, "TokenValidityUnits": {"AccessToken": "minutes", "IdToken": "hours", "RefreshToken": "days"},
        "ReadAttributes": ["r"], "WriteAttributes": ["w"], "ExplicitAuthFlows": ["ADMIN_NO_SRP_AUTH"],
        "SupportedIdentityProviders": ["Google"], "CallbackURLs": ["https://a"], "LogoutURLs": ["https://b"],
        "DefaultRedirectURI": "https://a", "AllowedOAuthFlows": ["code"], "AllowedOAuthScopes": ["openid"],
        "AllowedOAuthFlowsUserPoolClient": true,
        "AnalyticsConfiguration": {"ApplicationId": "ai", "ApplicationZerna": "az", "RoleZerna": "rz",
                                   "ExternalId": "ei", "UserDataShared": true},
        "PreventUserExistenceErrors": "ENABLED", "EnableTokenRevocation": true,
        "EnablePropagateAdditionalUserContextData": false, "AuthSessionValidity": 3,
        "RefreshTokenRotation": {"Feature": "ENABLED", "RetryGracePeriodSeconds": 5}})");
    EXPECT_EQ(c.userPoolId, "us-1_a");
    EXPECT_EQ(c.clientName, "app");
    EXPECT_EQ(c.clientId, "cid");
    EXPECT_EQ(c.clientSecret, "sec");
    EXPECT_EQ(epochSeconds(c.lastModifiedDate), 20);
    EXPECT_EQ(epochSeconds(c.creationDate), 10);
    EXPECT_EQ(c.refreshTokenValidity, 30);
    EXPECT_EQ(c.accessTokenValidity, 60);
    EXPECT_EQ(c.idTokenValidity, 61);
    ASSERT_TRUE(c.tokenValidityUnits);
    EXPECT_EQ(c.tokenValidityUnits->accessToken, types::TimeUnitsType::minutes);
    EXPECT_EQ(c.tokenValidityUnits->idToken, types::TimeUnitsType::hours);
    EXPECT_EQ(c.tokenValidityUnits->refreshToken, types::TimeUnitsType::days);
    EXPECT_EQ(c.readAttributes, std::vector<std::string>{"r"});
    EXPECT_EQ(c.writeAttributes, std::vector<std::string>{"w"});
    EXPECT_EQ(c.explicitAuthFlows, std::vector{types::ExplicitAuthFlowsType::adminNoSrpAuth});
    EXPECT_EQ(c.supportedIdentityProviders, std::vector<std::string>{"Google"});
    // The callback list and the default redirect share one address, but one is a list and the
    // other a single string, so they cannot stand in for each other. The logout list has a
    // different address, because it has the same type as the callbacks.
    EXPECT_EQ(c.callbackURLs, std::vector<std::string>{"https://a"});
    EXPECT_EQ(c.logoutURLs, std::vector<std::string>{"https://b"});
    EXPECT_EQ(c.defaultRedirectURI, "https://a");
    EXPECT_EQ(c.allowedOAuthFlows, std::vector{types::OAuthFlowType::code});
    EXPECT_EQ(c.allowedOAuthScopes, std::vector<std::string>{"openid"});
    EXPECT_EQ(c.allowedOAuthFlowsUserPoolClient, true);
    ASSERT_TRUE(c.analyticsConfiguration);
    // The four identifiers are all text, so each has its own value; with a shared one, a swap
    // between the two application keys or between the identifiers would go unseen.
    EXPECT_EQ(c.analyticsConfiguration->applicationId, "ai");
    EXPECT_EQ(c.analyticsConfiguration->applicationZerna, "az");
    EXPECT_EQ(c.analyticsConfiguration->roleZerna, "rz");
    EXPECT_EQ(c.analyticsConfiguration->externalId, "ei");
    // Sent as true because the flag is false for an empty configuration, as the row on analytics
    // shows.
    EXPECT_TRUE(c.analyticsConfiguration->userDataShared);
    EXPECT_EQ(c.preventUserExistenceErrors, types::PreventUserExistenceErrorTypes::enabled);
    EXPECT_EQ(c.enableTokenRevocation, true);
    EXPECT_EQ(c.enablePropagateAdditionalUserContextData, false);
    EXPECT_EQ(c.authSessionValidity, 3);
    ASSERT_TRUE(c.refreshTokenRotation);
    // The known case proves that the text was matched, since the unknown case is what this member
    // falls back to when its key is not found.
    EXPECT_EQ(c.refreshTokenRotation->feature, types::FeatureType::enabled);
    EXPECT_EQ(c.refreshTokenRotation->retryGracePeriodSeconds, 5);
}

} // namespace
} // namespace clients::userpool
