/*
 * Checks the error types of the user-pool client against a hand-written table of codes. Each row
 * pairs a code with a function that builds the error with a fixed message and copies what it
 * reports into one plain record, so a single loop can check errors of different types. The tests
 * count the distinct codes, compare the record of every row with its code, and last build one
 * error with a range of messages to show that what it is does not depend on what it says. The
 * tests share only the constant table, so they can run in any order.
 */
#include "clients/userpool/Errors.h"

#include "clientruntime/HTTPStatusCode.h"
#include "clientruntime/ModeledError.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

// Every modeled error of the user-pool client, listed here by its code rather than taken from the description.
namespace clients::userpool::errortable {
namespace {

using clientruntime::ErrorFault;

// What an error made with a message says of itself, statically and through its interfaces.
struct Facts {
    // The fields own their text, because the error they are read from is a local of factsOf and is
    // gone before a test looks at them.
    std::string staticTypeName;
    std::optional<std::string> typeName;
    std::optional<std::string> errorCode;
    ErrorFault fault;
    bool retryable;
    bool throttling;
    // Read through a ModeledError reference, so a type whose static members and base interface
    // disagree is caught by comparing the two.
    clientruntime::ModeledError::Properties modeled;
    // Kept apart from message below because the two differ here: for an error built from "marker
    // message" this one holds the text, while message() gives none.
    std::optional<std::string> propertiesMessage;
    std::optional<std::string> message;
    std::optional<std::string> requestID;
    int statusCode;
};

// Takes no code, so the facts come from the type alone and a row that pairs a code with the wrong
// type fails in the test. Instantiating it also checks at compile time that E has the static
// members read here, can be built from a message and converts to ModeledError.
template <typename E> Facts factsOf() {
    const E error("marker message");
    // Needed because the name properties means two things: on the error it is a data member, on
    // the base it is a method. The reference to the base selects the method.
    const clientruntime::ModeledError &modeled = error;
    // The values are positional and must keep the order of the fields of Facts. Swapping the
    // retryable and throttling values would still compile, as both are bool. The response is
    // dereferenced without a null check, which relies on an error built without a response still
    // holding one.
    return Facts{
        std::string(E::kTypeName),
        error.typeName(),
        error.errorCode(),
        E::fault,
        E::isRetryable,
        E::isThrottling,
        modeled.properties(),
        error.properties.message,
        error.message(),
        error.requestID(),
        static_cast<int>(error.httpResponse()->statusCode()),
    };
}

struct Row {
    const char *code;
    // Every factsOf<E> has this same signature, so a plain function pointer is enough to put
    // errors of different types into one array. The error is built only when a test calls it.
    Facts (*facts)();
};

// The tests see only the types listed here, so a new error needs its own row, and both counts in
// the first test go up with it.
const Row kErrors[] = {
    {"InternalErrorException", &factsOf<InternalErrorException>},
    {"InvalidParameterException", &factsOf<InvalidParameterException>},
    {"NotAuthorizedException", &factsOf<NotAuthorizedException>},
    {"ResourceNotFoundException", &factsOf<ResourceNotFoundException>},
    {"TooManyRequestsException", &factsOf<TooManyRequestsException>},
    {"UserImportInProgressException", &factsOf<UserImportInProgressException>},
    {"UserNotFoundException", &factsOf<UserNotFoundException>},
    {"InvalidFunqoResponseException", &factsOf<InvalidFunqoResponseException>},
    {"LimitExceededException", &factsOf<LimitExceededException>},
    {"TooManyFailedAttemptsException", &factsOf<TooManyFailedAttemptsException>},
    {"UnexpectedFunqoException", &factsOf<UnexpectedFunqoException>},
    {"UserFunqoValidationException", &factsOf<UserFunqoValidationException>},
    {"CodeDeliveryFailureException", &factsOf<CodeDeliveryFailureException>},
    {"InvalidPasswordException", &factsOf<InvalidPasswordException>},
    {"InvalidSmsRoleAccessPolicyException", &factsOf<InvalidSmsRoleAccessPolicyException>},
    {"InvalidSmsRoleTrustRelationshipException", &factsOf<InvalidSmsRoleTrustRelationshipException>},
    {"PreconditionNotMetException", &factsOf<PreconditionNotMetException>},
    {"UnsupportedUserStateException", &factsOf<UnsupportedUserStateException>},
    {"UsernameExistsException", &factsOf<UsernameExistsException>},
    {"AliasExistsException", &factsOf<AliasExistsException>},
    {"InvalidUserPoolConfigurationException", &factsOf<InvalidUserPoolConfigurationException>},
    {"InvalidEmailRoleAccessPolicyException", &factsOf<InvalidEmailRoleAccessPolicyException>},
    {"MFAMethodNotFoundException", &factsOf<MFAMethodNotFoundException>},
    {"PasswordResetRequiredException", &factsOf<PasswordResetRequiredException>},
    {"UnsupportedOperationException", &factsOf<UnsupportedOperationException>},
    {"UserNotConfirmedException", &factsOf<UserNotConfirmedException>},
    {"UserPoolAddOnNotEnabledException", &factsOf<UserPoolAddOnNotEnabledException>},
    {"CodeMismatchException", &factsOf<CodeMismatchException>},
    {"ExpiredCodeException", &factsOf<ExpiredCodeException>},
    {"PasswordHistoryPolicyViolationException", &factsOf<PasswordHistoryPolicyViolationException>},
    {"SoftwareTokenMFANotFoundException", &factsOf<SoftwareTokenMFANotFoundException>},
    {"ConcurrentModificationException", &factsOf<ConcurrentModificationException>},
    {"ForbiddenException", &factsOf<ForbiddenException>},
    {"WebAuthnChallengeNotFoundException", &factsOf<WebAuthnChallengeNotFoundException>},
    {"WebAuthnClientMismatchException", &factsOf<WebAuthnClientMismatchException>},
    {"WebAuthnCredentialNotSupportedException", &factsOf<WebAuthnCredentialNotSupportedException>},
    {"WebAuthnNotEnabledException", &factsOf<WebAuthnNotEnabledException>},
    {"WebAuthnOriginNotAllowedException", &factsOf<WebAuthnOriginNotAllowedException>},
    {"WebAuthnRelyingPartyMismatchException", &factsOf<WebAuthnRelyingPartyMismatchException>},
    {"DeviceKeyExistsException", &factsOf<DeviceKeyExistsException>},
    {"GroupExistsException", &factsOf<GroupExistsException>},
    {"DuplicateProviderException", &factsOf<DuplicateProviderException>},
    {"ManagedLoginBrandingExistsException", &factsOf<ManagedLoginBrandingExistsException>},
    {"FeatureUnavailableInTierException", &factsOf<FeatureUnavailableInTierException>},
    {"TierChangeNotAllowedException", &factsOf<TierChangeNotAllowedException>},
    {"UserPoolTaggingException", &factsOf<UserPoolTaggingException>},
    {"InvalidOAuthFlowException", &factsOf<InvalidOAuthFlowException>},
    {"ScopeDoesNotExistException", &factsOf<ScopeDoesNotExistException>},
    {"UnsupportedIdentityProviderException", &factsOf<UnsupportedIdentityProviderException>},
    {"RefreshTokenReuseException", &factsOf<RefreshTokenReuseException>},
    {"UnauthorizedException", &factsOf<UnauthorizedException>},
    {"UnsupportedTokenTypeException", &factsOf<UnsupportedTokenTypeException>},
    {"WebAuthnConfigurationMissingException", &factsOf<WebAuthnConfigurationMissingException>},
    {"EnableSoftwareTokenMFAException", &factsOf<EnableSoftwareTokenMFAException>},
};

// The two counts work together. The array size notices a row added or removed, the set size a code
// listed twice: overwriting one row with a copy of another leaves 54 rows but only 53 codes.
TEST(ErrorTable, FiftyFourErrorsEachNamedByItsCode) {
    std::set<std::string_view> codes;
    for (const Row &row : kErrors) {
        // As a string_view the code is compared by its text. A set of const char * would compare
        // addresses and could count equal literals twice.
        codes.insert(row.code);
    }
    EXPECT_EQ(std::size(kErrors), 54u);
    EXPECT_EQ(codes.size(), 54u);
}

TEST(ErrorTable, CodeFaultAndNeitherRetryableNorThrottling) {
    for (const Row &row : kErrors) {
        SCOPED_TRACE(row.code);
        const Facts facts = row.facts();
        // One row is expected to blame the server, the other 53 the client. The string_view makes
        // this a comparison of text rather than of pointers.
        const ErrorFault fault =
            std::string_view(row.code) == "InternalErrorException" ? ErrorFault::server : ErrorFault::client;
        EXPECT_EQ(facts.staticTypeName, row.code);
        EXPECT_EQ(facts.typeName, row.code);
        EXPECT_EQ(facts.errorCode, row.code);
        EXPECT_EQ(facts.fault, fault);
        EXPECT_FALSE(facts.retryable);
        EXPECT_FALSE(facts.throttling);
        // The same facts once more, now as code that holds only a ModeledError sees them.
        EXPECT_EQ(facts.modeled.typeName, row.code);
        EXPECT_EQ(facts.modeled.fault, fault);
        EXPECT_FALSE(facts.modeled.isRetryable);
        EXPECT_FALSE(facts.modeled.isThrottling);
        // The constructor fills the properties only; the response stays the placeholder.
        EXPECT_EQ(facts.propertiesMessage, "marker message");
        EXPECT_FALSE(facts.message);
        EXPECT_FALSE(facts.requestID);
        EXPECT_EQ(facts.statusCode, 102);
    }
}

// The messages include one that spells another error's code and one that starts like a throttling
// error, so a type that took its code or its flags from its text would fail.
TEST(ErrorTable, ForbiddenWhateverItsMessage) {
    const std::optional<std::string> messages[] = {
        std::nullopt, "", "nope", "InternalErrorException", "ThrottlingException: slow down", std::string(4096, 'x')};
    for (const std::optional<std::string> &message : messages) {
        // Cuts the 4096-character message to 40 characters to keep the trace readable. On a
        // shorter or empty text substr(0, 40) simply stops at the end.
        SCOPED_TRACE(message.value_or("(none)").substr(0, 40));
        const ForbiddenException error(message);
        const clientruntime::ModeledError &modeled = error;
        EXPECT_EQ(error.typeName(), "ForbiddenException");
        EXPECT_EQ(error.errorCode(), "ForbiddenException");
        EXPECT_EQ(modeled.properties().fault, ErrorFault::client);
        EXPECT_FALSE(modeled.properties().isRetryable || modeled.properties().isThrottling);
        // Both sides are optionals, so no message must come back as none and an empty message as
        // an empty string; the two are not interchangeable.
        EXPECT_EQ(error.properties.message, message);
        EXPECT_FALSE(error.message());
    }
}

} // namespace
} // namespace clients::userpool::errortable
