/*
 * Checks how the client's structures become JSON and how JSON becomes structures again, with no
 * client or network involved. The writer test serializes ready-made structures and compares the
 * bytes with expected text as JSON. The reader tests parse literal text, hand its root to the
 * output type's own reading method and inspect the members that come out. Together they separate
 * three results for odd input: a member that is simply absent, a list element whose own members
 * are absent, and a read that fails as a whole.
 */
#include "clients/userpool/Structures.h"

#include "support/Bodies.h"

#include "clientruntime/ReaderError.h"
#include "clientruntime/json/Reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

namespace clients::userpool {
namespace {

namespace types = OstrelIdentityProviderClientTypes;
using testing::bytes;
using testing::sameJSON;
using testing::written;

TEST(Writers, NestedTypesListsMapsAndPlainMembers) {
    struct Case {
        const char *name;
        // Filled while the table is built, so a writer that throws ends the test before the first
        // row is compared.
        clientruntime::Data body;
        std::string_view want;
    };
    // An unset optional leaves its key out, while one holding an empty value keeps it: the empty
    // validationData list gives [], and the second, empty user attribute gives {}. A delivery
    // medium made with sdkUnknown goes out as its raw text, so "FAX" stands beside "SMS".
    const Case cases[] = {
        {"nothing set", written(AdminCreateUserInput{}), "{}"},
        {"every kind",
         written(AdminCreateUserInput{
             .clientMetadata = {{{"a/b", "1"}}},
             .desiredDeliveryMediums = {{types::DeliveryMediumType::sms, types::DeliveryMediumType::sdkUnknown("FAX")}},
             .forceAliasCreation = false,
             .messageAction = types::MessageActionType::resend,
             .temporaryPassword = "pw",
             .userAttributes = {{{.name = "email", .value = "a@b.c"}, {}}},
             .userPoolId = "pool",
             .username = "jo",
             .validationData = std::vector<types::AttributeType>{}}),
         R"({"ClientMetadata": {"a/b": "1"}, "DesiredDeliveryMediums": ["SMS", "FAX"], "ForceAliasCreation": false,
             "MessageAction": "RESEND", "TemporaryPassword": "pw",
             "UserAttributes": [{"Name": "email", "Value": "a@b.c"}, {}], "UserPoolId": "pool", "Username": "jo",
             "ValidationData": []})"},
        {"keyword member and nested structures",
         written(AddCustomAttributesInput{
             .customAttributes =
                 {{{.attributeDataType = types::AttributeDataType::datetime,
                    .mutable_ = true,
                    .name = "birth",
                    .numberAttributeConstraints = types::NumberAttributeConstraintsType{},
                    .stringAttributeConstraints = types::StringAttributeConstraintsType{.maxLength = "10"}}}}}),
         R"({"CustomAttributes": [{"AttributeDataType": "DateTime", "Mutable": true, "Name": "birth",
             "NumberAttributeConstraints": {}, "StringAttributeConstraints": {"MaxLength": "10"}}]})"},
        {"plain members are always written",
         written(types::AdminCreateUserConfigType{}),
         R"({"AllowAdminCreateUserOnly": false, "UnusedAccountValidityDays": 0})"},
        {"the invitation's SMS text under its own upper-case key",
         written(types::AdminCreateUserConfigType{
             .inviteMessageTemplate = types::MessageTemplateType{.emailSubject = "hi", .smsMessage = "code {####}"}}),
         R"({"AllowAdminCreateUserOnly": false,
             "InviteMessageTemplate": {"EmailSubject": "hi", "SMSMessage": "code {####}"},
             "UnusedAccountValidityDays": 0})"},
        {"plain member beside a nested one",
         written(types::AccountTakeoverActionsType{.lowAction = types::AccountTakeoverActionType{}}),
         R"({"LowAction": {"Notify": false}})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sameJSON(c.body, c.want));
    }
}

// T has to be named by the caller, since it cannot be deduced from the text. The parsed root stays
// alive in this function until readMembers has returned the finished structure.
template <typename T> T readBody(std::string_view json) {
    const auto root = clientruntime::json::Reader::from(bytes(json));
    return T::readMembers(*root);
}

TEST(Readers, MembersOfOtherKindsReadAsAbsentAndDatesOutOfRangeToo) {
    struct Case {
        const char *name;
        std::string_view json;
        // An ASSERT that fails inside a check returns from that lambda only, so the later rows
        // still run.
        std::function<void(const AdminGetUserOutput &)> check;
    };
    // The lower date bound is tested right at its edge: -62135596800 is the first second of year
    // 0001, so -62135596801 falls one second short of it.
    const Case cases[] = {
        {"every member",
         R"({"Enabled": true, "MFAOptions": [{"AttributeName": "phone", "DeliveryMedium": "SMS"}],
             "PreferredMfaSetting": "SMS_MFA", "UserAttributes": [{"Name": "sub", "Value": "1"}],
             "UserCreateDate": 1766160000.5, "UserLastModifiedDate": "1766160001", "UserMFASettingList": ["SMS_MFA"],
             "UserStatus": "CONFIRMED", "Username": "jo"})",
         [](const AdminGetUserOutput &o) {
             EXPECT_TRUE(o.enabled);
             ASSERT_TRUE(o.mfaOptions);
             EXPECT_EQ((*o.mfaOptions)[0].deliveryMedium, types::DeliveryMediumType::sms);
             EXPECT_EQ(o.preferredMfaSetting, "SMS_MFA");
             ASSERT_TRUE(o.userAttributes);
             EXPECT_EQ((*o.userAttributes)[0].value, "1");
             ASSERT_TRUE(o.userCreateDate);
             // The half second must survive the read, and .5 is exact in a double, so plain
             // equality is enough here.
             EXPECT_EQ(o.userCreateDate->time_since_epoch().count(), 1766160000.5);
             ASSERT_TRUE(o.userLastModifiedDate);
             // This date arrives as a quoted number and still has to be read as a date.
             EXPECT_EQ(o.userLastModifiedDate->time_since_epoch().count(), 1766160001);
             EXPECT_EQ(o.userStatus, types::UserStatusType::confirmed);
             EXPECT_EQ(o.username, "jo");
         }},
        {"wrong kinds",
         R"({"Enabled": "true", "MFAOptions": {}, "PreferredMfaSetting": 1, "UserCreateDate": true,
             "UserStatus": 3, "Username": null})",
         [](const AdminGetUserOutput &o) {
             EXPECT_FALSE(o.enabled);
             // The optionals are tested for presence, not for value, so even an empty string or
             // list would fail this line.
             EXPECT_FALSE(o.mfaOptions || o.preferredMfaSetting || o.userCreateDate || o.userStatus || o.username);
         }},
        {"dates past the years 0001 to 9999",
         R"({"UserCreateDate": 1e300, "UserLastModifiedDate": -62135596801})",
         [](const AdminGetUserOutput &o) { EXPECT_FALSE(o.userCreateDate || o.userLastModifiedDate); }},
        {"a structure element that is not an object has its members absent",
         R"({"MFAOptions": [3], "UserAttributes": []})",
         [](const AdminGetUserOutput &o) {
             ASSERT_TRUE(o.mfaOptions);
             ASSERT_EQ(o.mfaOptions->size(), 1u);
             EXPECT_FALSE((*o.mfaOptions)[0].attributeName);
             ASSERT_TRUE(o.userAttributes);
             EXPECT_TRUE(o.userAttributes->empty());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.check(readBody<AdminGetUserOutput>(c.json));
    }
}

// Unlike a missing or mistyped member, a bad list element is not skipped. Null fails in a list of
// structures, even after a good element, and so does the number 2 in a list of strings. The number
// 3 in a list of structures does not, as the test above shows.
TEST(Readers, NullElementsFailTheWholeRead) {
    for (std::string_view json :
         {R"({"UserAttributes": [null]})", R"({"UserMFASettingList": ["a", 2]})", R"({"MFAOptions": [{}, null]})"}) {
        SCOPED_TRACE(json);
        try {
            (void)readBody<AdminGetUserOutput>(json);
            // Records the failure without throwing, so the handler below does not run for it.
            ADD_FAILURE() << "read without failing";
        } catch (const clientruntime::ReaderError &error) {
            EXPECT_EQ(error.errorCase(), clientruntime::ReaderError::Case::requiredValueNotPresent);
        }
    }
}

} // namespace
} // namespace clients::userpool
