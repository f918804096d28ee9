// A response through every operation's output reader and error dispatcher (the generated list of operations), and
// its body through every nested-record reader (as one record and as a list of them) and the element readers. The
// first byte is the length of the error-type header's value that follows (0: no header); the rest is the body. Any
// failure must be a typed error, and a dispatcher always gives an error.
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
#include <tuple>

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

// The body's tree as a reader parses it, or null when the parse fails.
std::shared_ptr<clientruntime::json::Reader> parsedBody(const std::uint8_t *data, std::size_t size) {
    const std::size_t offset = size > 0 ? 1 + (data[0] < size - 1 ? data[0] : size - 1) : 0;
    try {
        return clientruntime::json::Reader::from(clientruntime::Data(data + offset, data + size));
    } catch (const platform::core::Error &) {
        return nullptr;
    }
}

void readNested(const std::shared_ptr<clientruntime::json::Reader> &root) {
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

// An output that reads the body is read from the tree parsed once for all of them (its reader awaits the body,
// parses it and reads these members, as InitiateAuth's does below in full); an empty one from the response.
template <typename Op>
void readThrough(const std::shared_ptr<clientruntime::json::Reader> &root, const std::uint8_t *data, std::size_t size) {
    try {
        if constexpr (Op::emptyOutput) {
            (void)describe(platform::async::syncWait(Op::httpOutput(responseOf(data, size, 200))));
        } else if (root) {
            (void)describe(Op::Output::readMembers(*root));
        }
    } catch (const platform::core::Error &) {
    }
}

// Whether the dispatcher gave an error; false when it threw, as it must when the response names no error code.
template <typename Op> bool dispatchThrough(const std::uint8_t *data, std::size_t size) {
    try {
        if (!platform::async::syncWait(Op::httpError(responseOf(data, size, 400)))) {
            __builtin_trap();
        }
        return true;
    } catch (const platform::core::Error &) {
        return false;
    }
}

template <typename... Op>
void throughEveryOperation(
    std::tuple<Op...> *,
    const std::shared_ptr<clientruntime::json::Reader> &root,
    const std::uint8_t *data,
    std::size_t size) {
    (readThrough<Op>(root, data, size), ...);
    // Every dispatcher builds the same base error before it compares codes: when that fails for a response it fails
    // alike for all, so the others only see responses that carry a code.
    if (dispatchThrough<clients::userpool::InitiateAuthOperation>(data, size)) {
        (dispatchThrough<Op>(data, size), ...);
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
    const std::shared_ptr<clientruntime::json::Reader> root = parsedBody(data, size);
    throughEveryOperation(
        static_cast<clients::userpool::OstrelIdentityProviderOperations *>(nullptr), root, data, size);
    if (root) {
        readNested(root);
    }
    return 0;
}
