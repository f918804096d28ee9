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

// The inputs and outputs from DeleteGroup to VerifyUserAttribute and the records they carry: values made without
// arguments, present zeros and empty maps against absent ones, independent copies, and which have no debug text.
namespace clients::userpool::latermodels {

namespace types = OstrelIdentityProviderClientTypes;

template <typename T> constexpr bool hasDebugDescription = requires(const T &value) {
    { value.debugDescription() } -> std::same_as<std::string>;
};

TEST(LaterModelValues, UnsetMembersStayAbsentAndPresentZerosAndEmptyMapsStayPresent) {
    const GetTokensFromRefreshTokenInput refresh{.clientId = "web", .refreshToken = "rt"};
    EXPECT_EQ(refresh.clientId, "web");
    EXPECT_EQ(refresh.refreshToken, "rt");
    EXPECT_FALSE(refresh.clientMetadata || refresh.clientSecret || refresh.deviceKey);

    const GetTokensFromRefreshTokenInput emptyMetadata{.clientMetadata = std::map<std::string, std::string>{}};
    ASSERT_TRUE(emptyMetadata.clientMetadata);
    EXPECT_TRUE(emptyMetadata.clientMetadata->empty());
    EXPECT_FALSE(GetTokensFromRefreshTokenInput{}.clientMetadata);

    const ListDevicesInput zero{.limit = 0};
    ASSERT_TRUE(zero.limit);
    EXPECT_EQ(*zero.limit, 0);
    EXPECT_FALSE(ListDevicesInput{}.limit);

    const UpdateUserPoolInput emptyTags{.userPoolTags = std::map<std::string, std::string>{}};
    ASSERT_TRUE(emptyTags.userPoolTags);
    EXPECT_TRUE(emptyTags.userPoolTags->empty());
    EXPECT_FALSE(UpdateUserPoolInput{}.userPoolTags);

    static_assert(std::is_same_v<decltype(SignUpOutput::userConfirmed), bool>);
    EXPECT_FALSE(SignUpOutput{}.userConfirmed);
    EXPECT_FALSE(SignUpOutput{.userSub = "sub"}.userConfirmed);
    static_assert(std::is_same_v<decltype(ListUsersInput::limit), std::optional<std::int64_t>>);
    static_assert(std::is_same_v<decltype(UpdateGroupInput::precedence), std::optional<std::int64_t>>);
    static_assert(std::is_same_v<decltype(SetUICustomizationInput::imageFile), std::optional<clientruntime::Data>>);
    static_assert(std::is_same_v<
                  decltype(StartWebAuthnRegistrationOutput::credentialCreationOptions),
                  std::optional<clientruntime::Document>>);

    // The outputs without members have one value, the one made without arguments.
    static_assert(std::is_empty_v<DeleteUserAttributesOutput>);
    static_assert(std::is_empty_v<DeleteWebAuthnCredentialOutput>);
    static_assert(std::is_empty_v<DeleteGroupOutput> && std::is_empty_v<ForgetDeviceOutput>);

    const types::UICustomizationType ui;
    EXPECT_FALSE(
        ui.clientId || ui.creationDate || ui.css || ui.cssVersion || ui.imageUrl || ui.lastModifiedDate ||
        ui.userPoolId);
    const types::WebAuthnCredentialDescription credential;
    EXPECT_FALSE(
        credential.authenticatorAttachment || credential.authenticatorTransports || credential.createdAt ||
        credential.credentialId || credential.friendlyCredentialName || credential.relyingPartyId);
}

TEST(LaterModelValues, ACopyOfAnMfaConfigurationIsIndependent) {
    const GetUserPoolMfaConfigOutput first{
        .mfaConfiguration = types::UserPoolMfaType::optional,
        .smsMfaConfiguration = types::SmsMfaConfigType{
            .smsAuthenticationMessage = "code {####}",
            .smsConfiguration = types::SmsConfigurationType{.externalId = "ext-1"}}};
    GetUserPoolMfaConfigOutput copy = first;
    copy.smsMfaConfiguration->smsAuthenticationMessage = "other {####}";
    copy.smsMfaConfiguration->smsConfiguration->externalId = "ext-2";
    copy.mfaConfiguration = types::UserPoolMfaType::on;
    EXPECT_EQ(first.smsMfaConfiguration->smsAuthenticationMessage, "code {####}");
    EXPECT_EQ(first.smsMfaConfiguration->smsConfiguration->externalId, "ext-1");
    EXPECT_EQ(first.mfaConfiguration, types::UserPoolMfaType::optional);
    EXPECT_EQ(copy.smsMfaConfiguration->smsConfiguration->externalId, "ext-2");
}

TEST(LaterModelValues, TypesWithoutSensitiveMembersHaveNoDebugText) {
    static_assert(!hasDebugDescription<UpdateUserPoolInput>);
    static_assert(!hasDebugDescription<UpdateGroupInput>);
    static_assert(!hasDebugDescription<UpdateUserPoolDomainInput>);
    static_assert(!hasDebugDescription<UpdateManagedLoginBrandingInput>);
    static_assert(!hasDebugDescription<SetUserPoolMfaConfigInput>);
    static_assert(!hasDebugDescription<SetRiskConfigurationOutput>);
    static_assert(!hasDebugDescription<SetUserPoolMfaConfigOutput>);
    static_assert(!hasDebugDescription<StartWebAuthnRegistrationOutput>);
    static_assert(!hasDebugDescription<StopUserImportJobOutput>);
    static_assert(!hasDebugDescription<UpdateResourceServerOutput>);
    static_assert(!hasDebugDescription<GetUserAttributeVerificationCodeOutput>);
    static_assert(!hasDebugDescription<GetUserPoolMfaConfigOutput>);
    static_assert(!hasDebugDescription<ListUsersInput>);
    static_assert(!hasDebugDescription<ListUsersInGroupInput>);
    static_assert(!hasDebugDescription<ResendConfirmationCodeOutput>);
    static_assert(!hasDebugDescription<DeleteGroupInput>);
    static_assert(!hasDebugDescription<DescribeManagedLoginBrandingInput>);
    static_assert(!hasDebugDescription<DescribeUserImportJobInput>);
    static_assert(!hasDebugDescription<GetCSVHeaderOutput>);
    static_assert(!hasDebugDescription<GetTokensFromRefreshTokenOutput>);
    static_assert(!hasDebugDescription<GetUICustomizationOutput>);
    static_assert(!hasDebugDescription<ForgotPasswordOutput>);
    static_assert(!hasDebugDescription<types::SmsMfaConfigType>);
    static_assert(!hasDebugDescription<types::ProviderDescription>);
    static_assert(!hasDebugDescription<types::UserPoolDescriptionType>);
    static_assert(!hasDebugDescription<types::WebAuthnCredentialDescription>);
    SUCCEED();
}

template <typename T> T readBody(std::string_view json) {
    const auto root = clientruntime::json::Reader::from(testing::bytes(json));
    return T::readMembers(*root);
}

TEST(LaterModelSerialisation, UpperCaseKeysAndReadDefaults) {
    const auto ui = readBody<types::UICustomizationType>(
        R"({"ClientId": "web", "CSS": ".a{}", "CSSVersion": "3", "Css": "ignored", "ImageUrl": "u"})");
    EXPECT_EQ(ui.css, ".a{}");
    EXPECT_EQ(ui.cssVersion, "3");
    EXPECT_EQ(ui.clientId, "web");
    EXPECT_EQ(ui.imageUrl, "u");

    const auto credential = readBody<types::WebAuthnCredentialDescription>("{}");
    EXPECT_EQ(credential.credentialId, "");
    EXPECT_EQ(credential.friendlyCredentialName, "");
    EXPECT_EQ(credential.relyingPartyId, "");
    EXPECT_TRUE(credential.authenticatorTransports.value().empty());
    EXPECT_TRUE(credential.createdAt);
    EXPECT_FALSE(credential.authenticatorAttachment);

    const auto signUp = readBody<SignUpOutput>(R"({"UserConfirmed": "yes"})");
    EXPECT_FALSE(signUp.userConfirmed);
    EXPECT_EQ(signUp.userSub, "");
    EXPECT_FALSE(signUp.session || signUp.codeDeliveryDetails);
    EXPECT_TRUE(readBody<SignUpOutput>(R"({"UserConfirmed": true})").userConfirmed);
    const auto user = readBody<GetUserOutput>("{}");
    EXPECT_EQ(user.username, "");
    EXPECT_TRUE(user.userAttributes.value().empty());
    EXPECT_FALSE(user.mfaOptions || user.preferredMfaSetting || user.userMFASettingList);
    EXPECT_EQ(readBody<GetUserAuthFactorsOutput>("{}").username, "");
    // A missing set of options is an empty JSON object, not the null document.
    const auto options = readBody<StartWebAuthnRegistrationOutput>("{}").credentialCreationOptions;
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->asStringMap().empty());
    const auto given = readBody<StartWebAuthnRegistrationOutput>(R"({"CredentialCreationOptions": {"rp": "x"}})");
    EXPECT_EQ(given.credentialCreationOptions->asStringMap().size(), 1u);

    EXPECT_TRUE(testing::sameJSON(
        testing::written(SetUserMFAPreferenceInput{
            .accessToken = "at", .smsMfaSettings = types::SMSMfaSettingsType{.enabled = true}}),
        R"({"AccessToken": "at", "SMSMfaSettings": {"Enabled": true, "PreferredMfa": false}})"));
    EXPECT_TRUE(testing::sameJSON(
        testing::written(SetUICustomizationInput{.css = ".b{}", .imageFile = clientruntime::Data{'h', 'i'}}),
        R"({"CSS": ".b{}", "ImageFile": "aGk="})"));
    EXPECT_TRUE(testing::sameJSON(
        testing::written(SetUserSettingsInput{.mfaOptions = std::vector<types::MFAOptionType>{}}),
        R"({"MFAOptions": []})"));
}

} // namespace clients::userpool::latermodels
