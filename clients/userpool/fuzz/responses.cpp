// A response through one operation's output reader and error dispatcher (the generated list of operations), and
// its body through one nested-record reader (as one record and as a list of them) or element reader. The first byte
// picks the operation, the second the reader; the third is the length of the error-type header's value that follows
// (0: no header); the rest is the body. Any failure must be a typed error, and a dispatcher always gives an error.
// One of each a run: every reader on every input lit so many coverage counters that libFuzzer's bookkeeping of them,
// not the readers, took the time (about 50 runs a second).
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

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>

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
using Reader = clientruntime::json::Reader;

// The body's tree as a reader parses it, or null when the parse fails.
std::shared_ptr<Reader> parsedBody(const std::uint8_t *data, std::size_t size) {
    const std::size_t offset = size > 0 ? 1 + (data[0] < size - 1 ? data[0] : size - 1) : 0;
    try {
        return Reader::from(clientruntime::Data(data + offset, data + size));
    } catch (const platform::core::Error &) {
        return nullptr;
    }
}

template <typename T> void readRecord(const Reader &node) {
    try {
        (void)types::describe(T::read(node));
    } catch (const platform::core::Error &) {
    }
    try {
        (void)clients::common::readList(node, &T::read);
    } catch (const platform::core::Error &) {
    }
}

void readStrings(const Reader &node) {
    try {
        (void)clients::common::readList(node, clients::common::readRequiredString);
    } catch (const platform::core::Error &) {
    }
    try {
        (void)clients::common::readMap(node, clients::common::readRequiredString);
    } catch (const platform::core::Error &) {
    }
}

void readChallengeNames(const Reader &node) {
    try {
        (void)clients::common::readList(node, types::readRequiredChallengeName);
    } catch (const platform::core::Error &) {
    }
}

template <typename... T> constexpr auto readersOf() {
    return std::array<void (*)(const Reader &), sizeof...(T) + 2>{&readRecord<T>..., &readStrings, &readChallengeNames};
}

constexpr auto kReaders = readersOf<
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
    types::UICustomizationType>();

// The operation's output read from a 200 response (InitiateAuth's authentication result described as well), and
// its error from a 400 one: a dispatcher that returns must return an error.
template <typename Op> void throughOperation(const std::uint8_t *data, std::size_t size) {
    try {
        const typename Op::Output output = platform::async::syncWait(Op::httpOutput(responseOf(data, size, 200)));
        if constexpr (std::is_same_v<Op, clients::userpool::InitiateAuthOperation>) {
            if (output.authenticationResult) {
                (void)output.authenticationResult->debugDescription();
            }
        }
        (void)describe(output);
    } catch (const platform::core::Error &) {
    }
    try {
        if (!platform::async::syncWait(Op::httpError(responseOf(data, size, 400)))) {
            __builtin_trap();
        }
    } catch (const platform::core::Error &) {
    }
}

template <typename... Op> constexpr auto operationsOf(std::tuple<Op...> *) {
    return std::array<void (*)(const std::uint8_t *, std::size_t), sizeof...(Op)>{&throughOperation<Op>...};
}

constexpr auto kOperations = operationsOf(static_cast<clients::userpool::OstrelIdentityProviderOperations *>(nullptr));

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t operation = data[0] % kOperations.size();
    const std::size_t reader = data[1] % kReaders.size();
    kOperations[operation](data + 2, size - 2);
    if (const std::shared_ptr<Reader> root = parsedBody(data + 2, size - 2)) {
        kReaders[reader](*root);
    }
    return 0;
}
