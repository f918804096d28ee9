// A response through the InitiateAuth reader and error dispatcher, and its body through every nested-record reader
// (as one record and as a list of them) and the element readers. The first byte is the length of the error-type
// header's value that follows (0: no header); the rest is the body. Any failure must be a typed error.
#include "clients/userpool/Errors.h"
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
    readNested(data, size);
    return 0;
}
