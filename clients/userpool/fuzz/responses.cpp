// A response through one operation's output reader and error dispatcher (the generated list of operations), and
// its body through one nested-record reader (as one record and as a list of them) or element reader, in the layout
// of clients/runners/testkit/ResponseFuzzing.h. Any failure must be a typed error, and a dispatcher always gives an
// error. One of each a run: every reader on every input lit so many coverage counters that libFuzzer's bookkeeping of
// them, not the readers, took the time (about 50 runs a second).
#include "clients/userpool/Errors.h"
#include "clients/userpool/Operations.h"
#include "clients/userpool/Structures.h"

#include "clients/runners/JSONValues.h"
#include "clients/runners/testkit/ResponseFuzzing.h"

#include "platform/core/Error.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

using clients::runners::testkit::readRecord;
using clients::runners::testkit::ResponseOutcome;
using Reader = clients::runners::testkit::Reader;

namespace {

namespace types = clients::userpool::OstrelIdentityProviderClientTypes;

void readStrings(const Reader &node) {
    try {
        (void)clients::runners::readList(node, clients::runners::readRequiredString);
    } catch (const platform::core::Error &) {
    }
    try {
        (void)clients::runners::readMap(node, clients::runners::readRequiredString);
    } catch (const platform::core::Error &) {
    }
}

void readChallengeNames(const Reader &node) {
    try {
        (void)clients::runners::readList(node, types::readRequiredChallengeName);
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

// InitiateAuth's authentication result described as well.
struct Inspection {
    template <typename Output> void operator()(const Output &output) const {
        if constexpr (std::is_same_v<Output, clients::userpool::InitiateAuthOutput>) {
            if (output.authenticationResult) {
                (void)output.authenticationResult->debugDescription();
            }
        }
    }
};

constexpr auto kOperations = clients::runners::testkit::operationsOf<Inspection>(
    static_cast<clients::userpool::OstrelIdentityProviderOperations *>(nullptr));

// What |data| came to (nothing for an input shorter than two bytes); the fuzz target and the seeds' tests both
// call this.
ResponseOutcome responseOutcome(const std::uint8_t *data, std::size_t size) {
    return clients::runners::testkit::responseOutcome(kOperations, kReaders, data, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    (void)responseOutcome(data, size);
    return 0;
}
