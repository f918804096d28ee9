// A response through the InitiateAuth reader and error dispatcher and those of one other operation (chosen by the
// input's length), and its body through every nested-record reader (as one record and as a list of them) and the
// element readers. The first byte is the length of the error-type header's value that follows (0: no header); the
// rest is the body. Any failure must be a typed error.
#include "clients/userpool/Errors.h"
#include "clients/userpool/Operations.h"
#include "clients/userpool/Structures.h"

#include "clients/common/JSONValues.h"

#include "clientruntime/ByteStream.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Headers.h"
#include "clientruntime/json/Reader.h"

#include "platform/async/SyncWait.h"
#include "platform/core/Error.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace {

std::shared_ptr<clientruntime::HTTPResponse> responseOf(const std::uint8_t *data, std::size_t size, int status) {
    clientruntime::Headers headers;
    std::size_t offset = 0;
    if (size > 0) {
        const std::size_t length = data[0] < size - 1 ? data[0] : size - 1;
        offset = 1 + length;
        if (length > 0) {
            headers.add("X-Kexon-Errortype", std::string(reinterpret_cast<const char *>(data + 1), length));
        }
    }
    return std::make_shared<clientruntime::HTTPResponse>(
        headers,
        static_cast<clientruntime::HTTPStatusCode>(status),
        clientruntime::ByteStream::data(clientruntime::Data(data + offset, data + size)));
}

namespace types = clients::userpool::OstrelIdentityProviderClientTypes;

template <typename T> void readRecord(const clientruntime::json::Reader &node) {
    try {
        (void)types::describe(T::read(node));
    } catch (const platform::core::Error &) {
    }
    try {
        (void)clients::common::readList(node, &T::read);
    } catch (const platform::core::Error &) {
    }
}

template <typename... T> void readRecords(const clientruntime::json::Reader &node) {
    (readRecord<T>(node), ...);
}

template <typename Op> void runOperation(const std::uint8_t *data, std::size_t size) {
    try {
        const typename Op::Output output = platform::async::syncWait(Op::httpOutput(responseOf(data, size, 200)));
        (void)describe(output);
    } catch (const platform::core::Error &) {
    }
    try {
        const std::exception_ptr error = platform::async::syncWait(Op::httpError(responseOf(data, size, 400)));
        if (!error) {
            __builtin_trap();
        }
    } catch (const platform::core::Error &) {
    }
}

// One operation per input, chosen by its length, so that an input costs one operation's work however many there are.
template <typename... Op> void runOperations(const std::uint8_t *data, std::size_t size) {
    using Run = void (*)(const std::uint8_t *, std::size_t);
    constexpr Run runs[] = {&runOperation<Op>...};
    runs[size % sizeof...(Op)](data, size);
}

void readNested(const std::uint8_t *data, std::size_t size) {
    const std::size_t offset = size > 0 ? 1 + (data[0] < size - 1 ? data[0] : size - 1) : 0;
    std::shared_ptr<clientruntime::json::Reader> root;
    try {
        root = clientruntime::json::Reader::from(clientruntime::Data(data + offset, data + size));
    } catch (const platform::core::Error &) {
        return;
    }
    readRecords<
        types::AttributeType,
        types::MFAOptionType,
        types::CodeDeliveryDetailsType,
        types::EventRiskType,
        types::ChallengeResponseType,
        types::EventContextDataType,
        types::UserPoolPolicyType,
        types::PasswordPolicyType,
        types::SignInPolicyType,
        types::SchemaAttributeType,
        types::VerificationMessageTemplateType,
        types::AdminCreateUserConfigType,
        types::MessageTemplateType,
        types::UserAttributeUpdateSettingsType,
        types::DeviceConfigurationType,
        types::RecoveryOptionType,
        types::FunqoConfigType,
        types::PreTokenGenerationVersionConfigType,
        types::CustomSMSFunqoVersionConfigType,
        types::CustomEmailFunqoVersionConfigType,
        types::EmailConfigurationType,
        types::SmsConfigurationType,
        types::SmsMfaConfigType,
        types::WebAuthnConfigurationType,
        types::UserPoolAddOnsType,
        types::UserType,
        types::DeviceType,
        types::GroupType,
        types::AuthEventType,
        types::EventFeedbackType,
        types::EmailMfaConfigType,
        types::SoftwareTokenMfaConfigType,
        types::AdvancedSecurityAdditionalFlowsType,
        types::NumberAttributeConstraintsType,
        types::StringAttributeConstraintsType,
        types::CustomDomainConfigType,
        types::MetrivoLogsConfigurationType,
        types::StowaConfigurationType,
        types::BrimlineConfigurationType,
        types::UserPoolClientDescription,
        types::TokenValidityUnitsType,
        types::AnalyticsConfigurationType,
        types::RefreshTokenRotationType,
        types::ResourceServerType,
        types::ResourceServerScopeType,
        types::DomainDescriptionType,
        types::AssetType,
        types::CompromisedCredentialsRiskConfigurationType,
        types::CompromisedCredentialsActionsType,
        types::AccountTakeoverRiskConfigurationType,
        types::AccountTakeoverActionsType,
        types::AccountTakeoverActionType,
        types::NotifyConfigurationType,
        types::NotifyEmailType,
        types::RiskExceptionConfigurationType,
        types::UserPoolType,
        types::UsernameConfigurationType,
        types::AccountRecoverySettingType,
        types::UserPoolClientType,
        types::IdentityProviderType,
        types::ManagedLoginBrandingType,
        types::UserImportJobType,
        types::RiskConfigurationType,
        types::UICustomizationType>(*root);
    try {
        (void)clients::common::readList(*root, clients::common::readRequiredString);
    } catch (const platform::core::Error &) {
    }
    try {
        (void)clients::common::readMap(*root, clients::common::readRequiredString);
    } catch (const platform::core::Error &) {
    }
    try {
        (void)clients::common::readList(*root, types::readRequiredChallengeName);
    } catch (const platform::core::Error &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using clients::userpool::InitiateAuthOutput;
    try {
        const InitiateAuthOutput output =
            platform::async::syncWait(InitiateAuthOutput::httpOutput(responseOf(data, size, 200)));
        if (output.authenticationResult) {
            (void)output.authenticationResult->debugDescription();
        }
    } catch (const platform::core::Error &) {
    }
    try {
        const std::exception_ptr error =
            platform::async::syncWait(InitiateAuthOutput::httpError(responseOf(data, size, 400)));
        if (!error) {
            __builtin_trap();
        }
    } catch (const platform::core::Error &) {
    }
    runOperations<
        clients::userpool::AddCustomAttributesOperation,
        clients::userpool::AdminAddUserToGroupOperation,
        clients::userpool::AdminConfirmSignUpOperation,
        clients::userpool::AdminCreateUserOperation,
        clients::userpool::AdminDeleteUserOperation,
        clients::userpool::AdminDeleteUserAttributesOperation,
        clients::userpool::AdminDisableProviderForUserOperation,
        clients::userpool::AdminDisableUserOperation,
        clients::userpool::AdminEnableUserOperation,
        clients::userpool::AdminForgetDeviceOperation,
        clients::userpool::AdminGetDeviceOperation,
        clients::userpool::AdminGetUserOperation,
        clients::userpool::AdminInitiateAuthOperation,
        clients::userpool::AdminLinkProviderForUserOperation,
        clients::userpool::AdminListDevicesOperation,
        clients::userpool::AdminListGroupsForUserOperation,
        clients::userpool::AdminListUserAuthEventsOperation,
        clients::userpool::AdminRemoveUserFromGroupOperation,
        clients::userpool::AdminResetUserPasswordOperation,
        clients::userpool::AdminRespondToAuthChallengeOperation,
        clients::userpool::AdminSetUserMFAPreferenceOperation,
        clients::userpool::AdminSetUserPasswordOperation,
        clients::userpool::AdminSetUserSettingsOperation,
        clients::userpool::AdminUpdateAuthEventFeedbackOperation,
        clients::userpool::AdminUpdateDeviceStatusOperation,
        clients::userpool::AdminUpdateUserAttributesOperation,
        clients::userpool::AdminUserGlobalSignOutOperation,
        clients::userpool::AssociateSoftwareTokenOperation,
        clients::userpool::ChangePasswordOperation,
        clients::userpool::CompleteWebAuthnRegistrationOperation,
        clients::userpool::ConfirmDeviceOperation,
        clients::userpool::ConfirmForgotPasswordOperation,
        clients::userpool::ConfirmSignUpOperation,
        clients::userpool::CreateGroupOperation,
        clients::userpool::CreateIdentityProviderOperation,
        clients::userpool::CreateManagedLoginBrandingOperation,
        clients::userpool::CreateResourceServerOperation,
        clients::userpool::CreateUserImportJobOperation,
        clients::userpool::CreateUserPoolOperation,
        clients::userpool::CreateUserPoolClientOperation,
        clients::userpool::CreateUserPoolDomainOperation,
        clients::userpool::DeleteGroupOperation,
        clients::userpool::DeleteIdentityProviderOperation,
        clients::userpool::DeleteManagedLoginBrandingOperation,
        clients::userpool::DeleteResourceServerOperation,
        clients::userpool::DeleteUserOperation,
        clients::userpool::DeleteUserAttributesOperation,
        clients::userpool::DeleteUserPoolOperation,
        clients::userpool::DeleteUserPoolClientOperation,
        clients::userpool::DeleteUserPoolDomainOperation,
        clients::userpool::DeleteWebAuthnCredentialOperation,
        clients::userpool::DescribeIdentityProviderOperation,
        clients::userpool::DescribeManagedLoginBrandingOperation,
        clients::userpool::DescribeManagedLoginBrandingByClientOperation,
        clients::userpool::DescribeResourceServerOperation,
        clients::userpool::DescribeRiskConfigurationOperation,
        clients::userpool::DescribeUserImportJobOperation>(data, size);
    readNested(data, size);
    return 0;
}
