#include "clients/userpool/Enumerations.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// The enumerations of the admin sign-in, settings, sign-up, provider and pool-creation types and of the user-pool,
// app-client, domain, risk, log, status, branding, import and verification types, written out from their tables.
namespace clients::userpool::enumerationtable {
namespace {

namespace types = OstrelIdentityProviderClientTypes;
using Cases = std::vector<std::pair<std::string, std::string>>;

// allCases() holds exactly |want| (case name and raw value) in order; each raw value gives its case back, and the
// unknown value carrying it equals the case and hashes alike; the empty text gives sdkUnknown("").
template <typename E> void expectCases(const Cases &want) {
    Cases got;
    for (const E &value : E::allCases()) {
        got.emplace_back(value.caseName(), value.rawValue());
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(E::allCases().size(), want.size());
    const std::hash<E> hash;
    for (const auto &[name, raw] : want) {
        SCOPED_TRACE(raw);
        const E value(raw);
        EXPECT_FALSE(value.isUnknown());
        EXPECT_EQ(value.caseName(), name);
        EXPECT_EQ(value.rawValue(), raw);
        EXPECT_EQ(E::sdkUnknown(raw), value);
        EXPECT_EQ(hash(E::sdkUnknown(raw)), hash(value));
    }
    const E empty("");
    EXPECT_TRUE(empty.isUnknown());
    EXPECT_EQ(empty.rawValue(), "");
    EXPECT_EQ(empty, E::sdkUnknown(""));
    EXPECT_EQ(empty.caseName(), "sdkUnknown");
}

struct Row {
    const char *name;
    void (*check)(const Cases &);
    Cases want;
};

const Cases kAssetCategories = {
    {"authAppGraphic", "AUTH_APP_GRAPHIC"},
    {"emailGraphic", "EMAIL_GRAPHIC"},
    {"faviconIco", "FAVICON_ICO"},
    {"faviconSvg", "FAVICON_SVG"},
    {"formBackground", "FORM_BACKGROUND"},
    {"formLogo", "FORM_LOGO"},
    {"idpButtonIcon", "IDP_BUTTON_ICON"},
    {"pageBackground", "PAGE_BACKGROUND"},
    {"pageFooterBackground", "PAGE_FOOTER_BACKGROUND"},
    {"pageFooterLogo", "PAGE_FOOTER_LOGO"},
    {"pageHeaderBackground", "PAGE_HEADER_BACKGROUND"},
    {"pageHeaderLogo", "PAGE_HEADER_LOGO"},
    {"passkeyGraphic", "PASSKEY_GRAPHIC"},
    {"passwordGraphic", "PASSWORD_GRAPHIC"},
    {"smsGraphic", "SMS_GRAPHIC"},
};

const Cases kImportJobStatuses = {
    {"created", "Created"},
    {"expired", "Expired"},
    {"failed", "Failed"},
    {"inprogress", "InProgress"},
    {"pending", "Pending"},
    {"stopped", "Stopped"},
    {"stopping", "Stopping"},
    {"succeeded", "Succeeded"},
};

// The types that two tables declare appear twice, once from each, so that a disagreement between them shows.
const Row kRows[] = {
    // Admin sign-in: auth events and their risk.
    {"ChallengeName", &expectCases<types::ChallengeName>, {{"mfa", "Mfa"}, {"password", "Password"}}},
    {"ChallengeResponse", &expectCases<types::ChallengeResponse>, {{"failure", "Failure"}, {"success", "Success"}}},
    {"FeedbackValueType", &expectCases<types::FeedbackValueType>, {{"invalid", "Invalid"}, {"valid", "Valid"}}},
    {"EventResponseType",
     &expectCases<types::EventResponseType>,
     {{"fail", "Fail"}, {"inprogress", "InProgress"}, {"pass", "Pass"}}},
    {"RiskDecisionType",
     &expectCases<types::RiskDecisionType>,
     {{"accounttakeover", "AccountTakeover"}, {"block", "Block"}, {"norisk", "NoRisk"}}},
    {"RiskLevelType", &expectCases<types::RiskLevelType>, {{"high", "High"}, {"low", "Low"}, {"medium", "Medium"}}},
    {"EventType",
     &expectCases<types::EventType>,
     {{"forgotpassword", "ForgotPassword"},
      {"passwordchange", "PasswordChange"},
      {"resendcode", "ResendCode"},
      {"signin", "SignIn"},
      {"signup", "SignUp"}}},
    // Admin settings and software tokens.
    {"DeviceRememberedStatusType",
     &expectCases<types::DeviceRememberedStatusType>,
     {{"notRemembered", "not_remembered"}, {"remembered", "remembered"}}},
    {"AdvancedSecurityEnabledModeType",
     &expectCases<types::AdvancedSecurityEnabledModeType>,
     {{"audit", "AUDIT"}, {"enforced", "ENFORCED"}}},
    {"AdvancedSecurityModeType",
     &expectCases<types::AdvancedSecurityModeType>,
     {{"audit", "AUDIT"}, {"enforced", "ENFORCED"}, {"off", "OFF"}}},
    {"AliasAttributeType",
     &expectCases<types::AliasAttributeType>,
     {{"email", "email"}, {"phoneNumber", "phone_number"}, {"preferredUsername", "preferred_username"}}},
    {"AuthFactorType",
     &expectCases<types::AuthFactorType>,
     {{"emailOtp", "EMAIL_OTP"}, {"password", "PASSWORD"}, {"smsOtp", "SMS_OTP"}, {"webAuthn", "WEB_AUTHN"}}},
    {"AssetCategoryType (branding assets)", &expectCases<types::AssetCategoryType>, kAssetCategories},
    {"AssetExtensionType",
     &expectCases<types::AssetExtensionType>,
     {{"ico", "ICO"}, {"jpeg", "JPEG"}, {"png", "PNG"}, {"svg", "SVG"}, {"webp", "WEBP"}}},
    {"ColorSchemeModeType",
     &expectCases<types::ColorSchemeModeType>,
     {{"dark", "DARK"}, {"dynamic", "DYNAMIC"}, {"light", "LIGHT"}}},
    // Sign-up and providers.
    {"VerifiedAttributeType",
     &expectCases<types::VerifiedAttributeType>,
     {{"email", "email"}, {"phoneNumber", "phone_number"}}},
    {"IdentityProviderTypeType",
     &expectCases<types::IdentityProviderTypeType>,
     {{"facebook", "Facebook"},
      {"google", "Google"},
      {"loginwithveltrix", "LoginWithVeltrix"},
      {"oidc", "OIDC"},
      {"saml", "SAML"},
      {"signinwithapple", "SignInWithApple"}}},
    // Import jobs and pool creation.
    {"UserImportJobStatusType (import jobs)", &expectCases<types::UserImportJobStatusType>, kImportJobStatuses},
    {"DeletionProtectionType",
     &expectCases<types::DeletionProtectionType>,
     {{"active", "ACTIVE"}, {"inactive", "INACTIVE"}}},
    {"EmailSendingAccountType",
     &expectCases<types::EmailSendingAccountType>,
     {{"ostrelDefault", "OSTREL_DEFAULT"}, {"developer", "DEVELOPER"}}},
    {"CustomEmailSenderFunqoVersionType", &expectCases<types::CustomEmailSenderFunqoVersionType>, {{"v10", "V1_0"}}},
    {"CustomSMSSenderFunqoVersionType", &expectCases<types::CustomSMSSenderFunqoVersionType>, {{"v10", "V1_0"}}},
    {"PreTokenGenerationFunqoVersionType",
     &expectCases<types::PreTokenGenerationFunqoVersionType>,
     {{"v10", "V1_0"}, {"v20", "V2_0"}, {"v30", "V3_0"}}},
    {"UserPoolMfaType", &expectCases<types::UserPoolMfaType>, {{"off", "OFF"}, {"on", "ON"}, {"optional", "OPTIONAL"}}},
    {"UsernameAttributeType",
     &expectCases<types::UsernameAttributeType>,
     {{"email", "email"}, {"phoneNumber", "phone_number"}}},
    {"UserPoolTierType",
     &expectCases<types::UserPoolTierType>,
     {{"essentials", "ESSENTIALS"}, {"lite", "LITE"}, {"plus", "PLUS"}}},
    {"DefaultEmailOptionType",
     &expectCases<types::DefaultEmailOptionType>,
     {{"confirmWithCode", "CONFIRM_WITH_CODE"}, {"confirmWithLink", "CONFIRM_WITH_LINK"}}},
    {"StatusType (pool creation)", &expectCases<types::StatusType>, {{"disabled", "Disabled"}, {"enabled", "Enabled"}}},
    // User-pool, app-client, domain, risk and log types.
    {"StatusType (user-pool types)",
     &expectCases<types::StatusType>,
     {{"disabled", "Disabled"}, {"enabled", "Enabled"}}},
    {"OAuthFlowType",
     &expectCases<types::OAuthFlowType>,
     {{"clientCredentials", "client_credentials"}, {"code", "code"}, {"implicit", "implicit"}}},
    {"ExplicitAuthFlowsType",
     &expectCases<types::ExplicitAuthFlowsType>,
     {{"adminNoSrpAuth", "ADMIN_NO_SRP_AUTH"},
      {"allowAdminUserPasswordAuth", "ALLOW_ADMIN_USER_PASSWORD_AUTH"},
      {"allowCustomAuth", "ALLOW_CUSTOM_AUTH"},
      {"allowRefreshTokenAuth", "ALLOW_REFRESH_TOKEN_AUTH"},
      {"allowUserAuth", "ALLOW_USER_AUTH"},
      {"allowUserPasswordAuth", "ALLOW_USER_PASSWORD_AUTH"},
      {"allowUserSrpAuth", "ALLOW_USER_SRP_AUTH"},
      {"customAuthFlowOnly", "CUSTOM_AUTH_FLOW_ONLY"},
      {"userPasswordAuth", "USER_PASSWORD_AUTH"}}},
    {"PreventUserExistenceErrorTypes",
     &expectCases<types::PreventUserExistenceErrorTypes>,
     {{"enabled", "ENABLED"}, {"legacy", "LEGACY"}}},
    {"FeatureType", &expectCases<types::FeatureType>, {{"disabled", "DISABLED"}, {"enabled", "ENABLED"}}},
    {"TimeUnitsType",
     &expectCases<types::TimeUnitsType>,
     {{"days", "days"}, {"hours", "hours"}, {"minutes", "minutes"}, {"seconds", "seconds"}}},
    {"CompromisedCredentialsEventActionType",
     &expectCases<types::CompromisedCredentialsEventActionType>,
     {{"block", "BLOCK"}, {"noAction", "NO_ACTION"}}},
    {"EventFilterType",
     &expectCases<types::EventFilterType>,
     {{"passwordChange", "PASSWORD_CHANGE"}, {"signIn", "SIGN_IN"}, {"signUp", "SIGN_UP"}}},
    {"DomainStatusType",
     &expectCases<types::DomainStatusType>,
     {{"active", "ACTIVE"},
      {"creating", "CREATING"},
      {"deleting", "DELETING"},
      {"failed", "FAILED"},
      {"updating", "UPDATING"}}},
    {"EventSourceName",
     &expectCases<types::EventSourceName>,
     {{"userAuthEvents", "userAuthEvents"}, {"userNotification", "userNotification"}}},
    {"LogLevel", &expectCases<types::LogLevel>, {{"error", "ERROR"}, {"info", "INFO"}}},
    // User status, branding assets, import jobs and verification.
    {"UserStatusType (user status)",
     &expectCases<types::UserStatusType>,
     {{"archived", "ARCHIVED"},
      {"compromised", "COMPROMISED"},
      {"confirmed", "CONFIRMED"},
      {"externalProvider", "EXTERNAL_PROVIDER"},
      {"forceChangePassword", "FORCE_CHANGE_PASSWORD"},
      {"resetRequired", "RESET_REQUIRED"},
      {"unconfirmed", "UNCONFIRMED"},
      {"unknown", "UNKNOWN"}}},
    {"AssetCategoryType (user status and branding)", &expectCases<types::AssetCategoryType>, kAssetCategories},
    {"UserImportJobStatusType (user status and import jobs)",
     &expectCases<types::UserImportJobStatusType>,
     kImportJobStatuses},
    {"UserVerificationType",
     &expectCases<types::UserVerificationType>,
     {{"preferred", "preferred"}, {"required", "required"}}},
    {"VerifySoftwareTokenResponseType",
     &expectCases<types::VerifySoftwareTokenResponseType>,
     {{"error", "ERROR"}, {"success", "SUCCESS"}}},
};

TEST(EnumerationTable, AllCasesInTableOrderAndEachRawValueRoundTrips) {
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.name);
        row.check(row.want);
    }
}

TEST(EnumerationTable, CaseCounts) {
    EXPECT_EQ(types::AssetCategoryType::allCases().size(), 15u);
    EXPECT_EQ(types::AssetCategoryType::allCases().front(), types::AssetCategoryType::authAppGraphic);
    EXPECT_EQ(types::AssetCategoryType::allCases().back(), types::AssetCategoryType::smsGraphic);
    EXPECT_EQ(types::AssetExtensionType::allCases().size(), 5u);
    EXPECT_EQ(types::ExplicitAuthFlowsType::allCases().size(), 9u);
    EXPECT_EQ(types::UserStatusType::allCases().size(), 8u);
    EXPECT_EQ(types::UserImportJobStatusType::allCases().size(), 8u);
    EXPECT_EQ(types::UserVerificationType::allCases().size(), 2u);
    EXPECT_EQ(types::VerifySoftwareTokenResponseType::allCases().size(), 2u);
}

// Each text gives sdkUnknown carrying it exactly.
template <typename E> void expectUnknown(std::string_view text) {
    SCOPED_TRACE(text);
    const E value(text);
    EXPECT_TRUE(value.isUnknown());
    EXPECT_EQ(value.rawValue(), text);
}

TEST(EnumerationTable, RawValuesAreComparedExactly) {
    EXPECT_EQ(types::EventResponseType("InProgress"), types::EventResponseType::inprogress);
    EXPECT_EQ(types::UserImportJobStatusType("InProgress").kind(), types::UserImportJobStatusType::Case::inprogress);
    for (const char *text : {"inprogress", "INPROGRESS", "Inprogress", "inProgress", "IN_PROGRESS", "In_Progress"}) {
        expectUnknown<types::EventResponseType>(text);
        expectUnknown<types::UserImportJobStatusType>(text);
    }

    EXPECT_EQ(types::RiskDecisionType("AccountTakeover").kind(), types::RiskDecisionType::Case::accounttakeover);
    EXPECT_EQ(types::RiskDecisionType::accounttakeover.rawValue(), "AccountTakeover");
    expectUnknown<types::RiskDecisionType>("ACCOUNT_TAKEOVER");

    EXPECT_EQ(types::ChallengeName("Mfa").kind(), types::ChallengeName::Case::mfa);
    expectUnknown<types::ChallengeName>("MFA");
    // The names an auth event records are not the sign-in challenges.
    static_assert(!std::is_same_v<types::ChallengeName, types::ChallengeNameType>);
    expectUnknown<types::ChallengeNameType>("Mfa");
    EXPECT_EQ(types::ChallengeNameType("PASSWORD"), types::ChallengeNameType::password);
    expectUnknown<types::ChallengeName>("PASSWORD");

    // "not_remembered" with any one letter in the other case.
    const std::string notRemembered = "not_remembered";
    EXPECT_EQ(types::DeviceRememberedStatusType(notRemembered), types::DeviceRememberedStatusType::notRemembered);
    for (std::size_t i = 0; i < notRemembered.size(); ++i) {
        if (notRemembered[i] == '_') {
            continue;
        }
        std::string changed = notRemembered;
        changed[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(changed[i])));
        expectUnknown<types::DeviceRememberedStatusType>(changed);
    }

    EXPECT_EQ(types::AdvancedSecurityModeType("OFF"), types::AdvancedSecurityModeType::off);
    expectUnknown<types::AdvancedSecurityEnabledModeType>("OFF");

    EXPECT_EQ(types::StatusType("Enabled"), types::StatusType::enabled);
    expectUnknown<types::StatusType>("ENABLED");
    EXPECT_FALSE(types::StatusType("ENABLED") == types::StatusType::enabled);
    EXPECT_EQ(types::FeatureType("ENABLED"), types::FeatureType::enabled);
    expectUnknown<types::FeatureType>("Enabled");
    EXPECT_EQ(types::PreventUserExistenceErrorTypes("ENABLED"), types::PreventUserExistenceErrorTypes::enabled);
    expectUnknown<types::PreventUserExistenceErrorTypes>("Enabled");

    expectUnknown<types::OAuthFlowType>("CODE");
    EXPECT_EQ(types::OAuthFlowType("client_credentials"), types::OAuthFlowType::clientCredentials);
    expectUnknown<types::OAuthFlowType>("CLIENT_CREDENTIALS");
    expectUnknown<types::TimeUnitsType>("Days");

    EXPECT_EQ(types::UserPoolMfaType("ON"), types::UserPoolMfaType::on);
    EXPECT_EQ(types::UserVerificationType("required"), types::UserVerificationType::required);
    expectUnknown<types::UserVerificationType>("REQUIRED");
    EXPECT_EQ(types::IdentityProviderTypeType("SAML"), types::IdentityProviderTypeType::saml);
    EXPECT_EQ(types::IdentityProviderTypeType("LoginWithVeltrix"), types::IdentityProviderTypeType::loginwithveltrix);
    expectUnknown<types::IdentityProviderTypeType>("Saml");
    expectUnknown<types::IdentityProviderTypeType>("loginwithveltrix");
    EXPECT_EQ(types::VerifiedAttributeType("phone_number"), types::VerifiedAttributeType::phoneNumber);
    expectUnknown<types::VerifiedAttributeType>("PHONE_NUMBER");
    expectUnknown<types::AliasAttributeType>("PREFERRED_USERNAME");
    expectUnknown<types::AuthFactorType>("email_otp");
}

TEST(EnumerationTable, VersionTypesHoldOnlyTheirOwnVersions) {
    using EmailVersion = types::CustomEmailSenderFunqoVersionType;
    using SMSVersion = types::CustomSMSSenderFunqoVersionType;
    using TokenVersion = types::PreTokenGenerationFunqoVersionType;
    EXPECT_EQ(EmailVersion::allCases(), std::vector<EmailVersion>{EmailVersion::v10});
    EXPECT_EQ(SMSVersion::allCases(), std::vector<SMSVersion>{SMSVersion::v10});
    EXPECT_EQ(TokenVersion("V2_0"), TokenVersion::v20);
    expectUnknown<EmailVersion>("V2_0");
    expectUnknown<SMSVersion>("V2_0");
    expectUnknown<EmailVersion>("V3_0");
    expectUnknown<EmailVersion>("v1_0");
    static_assert(!std::is_same_v<EmailVersion, SMSVersion>);
    static_assert(!std::is_same_v<types::UsernameAttributeType, types::VerifiedAttributeType>);
    static_assert(!std::is_same_v<types::AdvancedSecurityModeType, types::AdvancedSecurityEnabledModeType>);
}

TEST(EnumerationTable, EqualityAndHashGoByRawValueAlone) {
    using Enabled = types::AdvancedSecurityEnabledModeType;
    using Mode = types::AdvancedSecurityModeType;
    EXPECT_EQ(Enabled::sdkUnknown("ENFORCED"), Enabled::enforced);
    EXPECT_EQ(std::hash<Enabled>{}(Enabled::sdkUnknown("ENFORCED")), std::hash<Enabled>{}(Enabled::enforced));
    EXPECT_EQ(Mode::sdkUnknown("ENFORCED"), Mode::enforced);
    EXPECT_EQ(std::hash<Mode>{}(Mode::sdkUnknown("ENFORCED")), std::hash<Mode>{}(Mode::enforced));
    EXPECT_FALSE(Mode::sdkUnknown("ENFORCED") == Mode::audit);
    EXPECT_EQ(types::EventSourceName::sdkUnknown("userAuthEvents"), types::EventSourceName::userAuthEvents);
    EXPECT_EQ(
        types::VerifySoftwareTokenResponseType::sdkUnknown("SUCCESS"), types::VerifySoftwareTokenResponseType::success);
}

TEST(EnumerationTable, UnknownIsANamedStatusBesideSdkUnknown) {
    using Status = types::UserStatusType;
    const Status status("UNKNOWN");
    EXPECT_FALSE(status.isUnknown());
    EXPECT_EQ(status.kind(), Status::Case::unknown);
    EXPECT_EQ(status.caseName(), "unknown");
    EXPECT_EQ(Status::unknown.rawValue(), "UNKNOWN");
    EXPECT_NE(Status::Case::unknown, Status::Case::sdkUnknown);
    expectUnknown<Status>("Unknown");
    expectUnknown<Status>("");
}

} // namespace
} // namespace clients::userpool::enumerationtable
