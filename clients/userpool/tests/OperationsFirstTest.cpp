// The operations from AddCustomAttributes to DescribeUserImportJob on the wire: their traits, request bodies, the
// outputs read from scripted responses and the errors their dispatchers give. The tables are written from the
// service's own rules, not from the description.
#include "clients/userpool/Errors.h"
#include "clients/userpool/Operations.h"

#include "support/Bodies.h"
#include "support/OperationNames.h"

#include "clientruntime/Document.h"
#include "clientruntime/ModeledError.h"
#include "clientruntime/ReaderError.h"
#include "clientruntime/json/Reader.h"
#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace clients::userpool {
namespace {

namespace types = OstrelIdentityProviderClientTypes;
using runners::OperationAuth;
using testing::response;
using testing::sameJSON;

// These two short names let a table row read as a claim about signing. A row marked none is
// expected in the service's noAuthOperations list, and a row marked sigv4 is expected to be
// missing from it.
constexpr OperationAuth none = OperationAuth::none;
constexpr OperationAuth sigv4 = OperationAuth::sigv4;
// Whether the output has members, that is whether its reader reads the body.
constexpr bool withoutMembers = true;
// The two flags follow std::is_empty_v, so true stands for an output struct without data members.
// Passing the raw boolean to rowOf would be easy to invert, which is why the rows use these names.
constexpr bool withMembers = false;

// What one operation's traits say, and its reader and dispatcher run on a scripted response.
struct Traits {
    // The name is the key that operation() looks up, and the expected method name and target are
    // both built from it. It is a view, so the text it refers to has to live as long as the table.
    std::string_view name;
    // Same spelling as name but with a lower-case first letter. This is the form the service's
    // noAuthOperations list holds, so membership in that list is tested with this field and not
    // with name.
    std::string_view methodName;
    std::string_view target;
    OperationAuth auth;
    // Computed from the Output type at compile time, while wantedEmpty is written by hand in the
    // row. Keeping both lets one test compare them, and the tests that choose a path by kind of
    // output go by the wanted value.
    bool emptyOutput;
    OperationAuth wantedAuth;
    bool wantedEmpty;
    // A plain function pointer erases the operation's type. That is what lets operations with
    // unrelated Input and Output types share one array and one loop.
    void (*read)(std::shared_ptr<clientruntime::HTTPResponse>);
    // The dispatcher hands its error back as a value instead of throwing it, so a caller can look
    // at its class through filled or unknownCode.
    std::exception_ptr (*dispatch)(std::shared_ptr<clientruntime::HTTPResponse>);
};

// Runs the asynchronous reader to its end on the calling thread and drops the output. Callers of
// this function care only whether it throws; the tests that look at the values read use outputOf
// instead.
template <typename Op> void readWith(std::shared_ptr<clientruntime::HTTPResponse> r) {
    (void)platform::async::syncWait(Op::httpOutput(std::move(r)));
}

// Waits for the dispatcher and returns the error it built. The response is taken by value and
// moved on, so each call needs its own response object.
template <typename Op> std::exception_ptr dispatchWith(std::shared_ptr<clientruntime::HTTPResponse> r) {
    return platform::async::syncWait(Op::httpError(std::move(r)));
}

// Puts what the operation says about itself beside what the service's rules want. The traits come
// from Op and only the two wanted values are arguments, so a mistake in the operation's code
// cannot leak into the expectation.
template <typename Op> Traits rowOf(OperationAuth wantedAuth, bool wantedEmpty) {
    // The initialisers are positional and must stay in the order of the struct's fields. The first
    // three are all string views and would still compile if swapped, as would the two auth values
    // and the two booleans.
    return Traits{
        Op::name,
        Op::methodName,
        Op::target,
        Op::auth,
        std::is_empty_v<typename Op::Output>,
        wantedAuth,
        wantedEmpty,
        &readWith<Op>,
        &dispatchWith<Op>};
}

// What a modeled error carries of the response it was made from.
struct Filled {
    // Read from the error's properties. The scripted error bodies carry both a "message" and a
    // "Message" member with different texts, and the tests expect this field to hold the
    // lower-case member's text.
    std::optional<std::string> propertiesMessage;
    // Read through the error's message() accessor, which the tests expect to give the text of the
    // "Message" member. Keeping it apart from propertiesMessage shows which member fed which
    // accessor.
    std::optional<std::string> message;
    std::optional<std::string> requestID;
};

// The error's fields when it is an E; nothing for any other error.
template <typename E> std::optional<Filled> filled(const std::exception_ptr &error) {
    // Rethrowing is the portable way to learn the class of the object behind an exception_ptr. The
    // pointer must not be null, because std::rethrow_exception requires one that holds an
    // exception.
    try {
        std::rethrow_exception(error);
    } catch (const E &e) {
        // Copies the values into a Filled, so the result stays valid after the exception object is
        // gone.
        return Filled{e.properties.message, e.message(), e.requestID()};
    } catch (...) {
        // Swallowing the mismatch turns "a different class" into an ordinary empty result, which
        // the caller reports together with the operation and code it was checking.
        return std::nullopt;
    }
}

// Ties a code as it appears on the wire to a check for one C++ class. The code is a runtime string
// and the class a template argument, so this table is the bridge between the two.
struct ErrorKind {
    std::string_view code;
    // Points to the instance of the filled template for this code's class. It gives an empty
    // result when the error is of another class, so a code paired with the wrong class shows up as
    // a failure.
    std::optional<Filled> (*filled)(const std::exception_ptr &);
};

// Codes lists the errors the operation models, and any kind in kErrorKinds that is not in it is
// expected to come back as unknown. The list must not be empty, since a test takes its first entry
// to make a lower-case variant.
struct OperationRow {
    Traits traits;
    std::vector<std::string_view> codes;
};

// Adding an entry here has two effects. Rows may then list the code, and rows that do not list it
// are checked to treat it as unknown. A code used in kOperations but absent here stops the test
// with a failed assertion. The lookup is a linear, case-sensitive comparison, so the order of the
// entries does not matter.
const ErrorKind kErrorKinds[] = {
    {"AliasExistsException", &filled<AliasExistsException>},
    {"CodeDeliveryFailureException", &filled<CodeDeliveryFailureException>},
    {"CodeMismatchException", &filled<CodeMismatchException>},
    {"ConcurrentModificationException", &filled<ConcurrentModificationException>},
    {"DeviceKeyExistsException", &filled<DeviceKeyExistsException>},
    {"DuplicateProviderException", &filled<DuplicateProviderException>},
    {"ExpiredCodeException", &filled<ExpiredCodeException>},
    {"FeatureUnavailableInTierException", &filled<FeatureUnavailableInTierException>},
    {"ForbiddenException", &filled<ForbiddenException>},
    {"GroupExistsException", &filled<GroupExistsException>},
    {"InternalErrorException", &filled<InternalErrorException>},
    {"InvalidEmailRoleAccessPolicyException", &filled<InvalidEmailRoleAccessPolicyException>},
    {"InvalidFunqoResponseException", &filled<InvalidFunqoResponseException>},
    {"InvalidOAuthFlowException", &filled<InvalidOAuthFlowException>},
    {"InvalidParameterException", &filled<InvalidParameterException>},
    {"InvalidPasswordException", &filled<InvalidPasswordException>},
    {"InvalidSmsRoleAccessPolicyException", &filled<InvalidSmsRoleAccessPolicyException>},
    {"InvalidSmsRoleTrustRelationshipException", &filled<InvalidSmsRoleTrustRelationshipException>},
    {"InvalidUserPoolConfigurationException", &filled<InvalidUserPoolConfigurationException>},
    {"LimitExceededException", &filled<LimitExceededException>},
    {"MFAMethodNotFoundException", &filled<MFAMethodNotFoundException>},
    {"ManagedLoginBrandingExistsException", &filled<ManagedLoginBrandingExistsException>},
    {"NotAuthorizedException", &filled<NotAuthorizedException>},
    {"PasswordHistoryPolicyViolationException", &filled<PasswordHistoryPolicyViolationException>},
    {"PasswordResetRequiredException", &filled<PasswordResetRequiredException>},
    {"PreconditionNotMetException", &filled<PreconditionNotMetException>},
    {"ResourceNotFoundException", &filled<ResourceNotFoundException>},
    {"ScopeDoesNotExistException", &filled<ScopeDoesNotExistException>},
    {"SoftwareTokenMFANotFoundException", &filled<SoftwareTokenMFANotFoundException>},
    {"TierChangeNotAllowedException", &filled<TierChangeNotAllowedException>},
    {"TooManyFailedAttemptsException", &filled<TooManyFailedAttemptsException>},
    {"TooManyRequestsException", &filled<TooManyRequestsException>},
    {"UnexpectedFunqoException", &filled<UnexpectedFunqoException>},
    {"UnsupportedIdentityProviderException", &filled<UnsupportedIdentityProviderException>},
    {"UnsupportedOperationException", &filled<UnsupportedOperationException>},
    {"UnsupportedUserStateException", &filled<UnsupportedUserStateException>},
    {"UserFunqoValidationException", &filled<UserFunqoValidationException>},
    {"UserImportInProgressException", &filled<UserImportInProgressException>},
    {"UserNotConfirmedException", &filled<UserNotConfirmedException>},
    {"UserNotFoundException", &filled<UserNotFoundException>},
    {"UserPoolAddOnNotEnabledException", &filled<UserPoolAddOnNotEnabledException>},
    {"UserPoolTaggingException", &filled<UserPoolTaggingException>},
    {"UsernameExistsException", &filled<UsernameExistsException>},
    {"WebAuthnChallengeNotFoundException", &filled<WebAuthnChallengeNotFoundException>},
    {"WebAuthnClientMismatchException", &filled<WebAuthnClientMismatchException>},
    {"WebAuthnCredentialNotSupportedException", &filled<WebAuthnCredentialNotSupportedException>},
    {"WebAuthnNotEnabledException", &filled<WebAuthnNotEnabledException>},
    {"WebAuthnOriginNotAllowedException", &filled<WebAuthnOriginNotAllowedException>},
    {"WebAuthnRelyingPartyMismatchException", &filled<WebAuthnRelyingPartyMismatchException>},
};

// One row per operation, holding the facts taken from its type, the two wanted values and its
// modeled codes. The order of the rows and of the codes in a row is not checked; only the first
// code has a further use, as the source of the lower-case variant. A code left out is as much a
// claim as one listed: AdminSetUserSettings has no TooManyRequestsException, so that code must
// give it an unknown error. The number of rows is asserted, so adding or removing one means
// changing that count too.
const OperationRow kOperations[] = {
    {rowOf<AddCustomAttributesOperation>(sigv4, withoutMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UserImportInProgressException"}},
    {rowOf<AdminAddUserToGroupOperation>(sigv4, withoutMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UserNotFoundException"}},
    {rowOf<AdminConfirmSignUpOperation>(sigv4, withoutMembers),
     {"InternalErrorException",
      "InvalidFunqoResponseException",
      "InvalidParameterException",
      "LimitExceededException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyFailedAttemptsException",
      "TooManyRequestsException",
      "UnexpectedFunqoException",
      "UserFunqoValidationException",
      "UserNotFoundException"}},
    {rowOf<AdminCreateUserOperation>(sigv4, withMembers),
     {"CodeDeliveryFailureException",
      "InternalErrorException",
      "InvalidFunqoResponseException",
      "InvalidParameterException",
      "InvalidPasswordException",
      "InvalidSmsRoleAccessPolicyException",
      "InvalidSmsRoleTrustRelationshipException",
      "NotAuthorizedException",
      "PreconditionNotMetException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UnexpectedFunqoException",
      "UnsupportedUserStateException",
      "UserFunqoValidationException",
      "UsernameExistsException",
      "UserNotFoundException"}},
    {rowOf<AdminDeleteUserOperation>(sigv4, withoutMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UserNotFoundException"}},
    {rowOf<AdminDeleteUserAttributesOperation>(sigv4, withoutMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UserNotFoundException"}},
    {rowOf<AdminDisableProviderForUserOperation>(sigv4, withoutMembers),
     {"AliasExistsException",
      "InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UserNotFoundException"}},
    {rowOf<AdminDisableUserOperation>(sigv4, withoutMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UserNotFoundException"}},
    {rowOf<AdminEnableUserOperation>(sigv4, withoutMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UserNotFoundException"}},
    {rowOf<AdminForgetDeviceOperation>(sigv4, withoutMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "InvalidUserPoolConfigurationException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UserNotFoundException"}},
    {rowOf<AdminGetDeviceOperation>(sigv4, withMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "InvalidUserPoolConfigurationException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException"}},
    {rowOf<AdminGetUserOperation>(sigv4, withMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UserNotFoundException"}},
    {rowOf<AdminInitiateAuthOperation>(sigv4, withMembers),
     {"InternalErrorException",
      "InvalidEmailRoleAccessPolicyException",
      "InvalidFunqoResponseException",
      "InvalidParameterException",
      "InvalidSmsRoleAccessPolicyException",
      "InvalidSmsRoleTrustRelationshipException",
      "InvalidUserPoolConfigurationException",
      "MFAMethodNotFoundException",
      "NotAuthorizedException",
      "PasswordResetRequiredException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UnexpectedFunqoException",
      "UnsupportedOperationException",
      "UserFunqoValidationException",
      "UserNotConfirmedException",
      "UserNotFoundException"}},
    {rowOf<AdminLinkProviderForUserOperation>(sigv4, withoutMembers),
     {"AliasExistsException",
      "InternalErrorException",
      "InvalidParameterException",
      "LimitExceededException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UserNotFoundException"}},
    {rowOf<AdminListDevicesOperation>(sigv4, withMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "InvalidUserPoolConfigurationException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException"}},
    {rowOf<AdminListGroupsForUserOperation>(sigv4, withMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UserNotFoundException"}},
    {rowOf<AdminListUserAuthEventsOperation>(sigv4, withMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UserNotFoundException",
      "UserPoolAddOnNotEnabledException"}},
    {rowOf<AdminRemoveUserFromGroupOperation>(sigv4, withoutMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UserNotFoundException"}},
    {rowOf<AdminResetUserPasswordOperation>(sigv4, withoutMembers),
     {"InternalErrorException",
      "InvalidEmailRoleAccessPolicyException",
      "InvalidFunqoResponseException",
      "InvalidParameterException",
      "InvalidSmsRoleAccessPolicyException",
      "InvalidSmsRoleTrustRelationshipException",
      "LimitExceededException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UnexpectedFunqoException",
      "UserFunqoValidationException",
      "UserNotFoundException"}},
    {rowOf<AdminRespondToAuthChallengeOperation>(sigv4, withMembers),
     {"AliasExistsException",
      "CodeMismatchException",
      "ExpiredCodeException",
      "InternalErrorException",
      "InvalidEmailRoleAccessPolicyException",
      "InvalidFunqoResponseException",
      "InvalidParameterException",
      "InvalidPasswordException",
      "InvalidSmsRoleAccessPolicyException",
      "InvalidSmsRoleTrustRelationshipException",
      "InvalidUserPoolConfigurationException",
      "MFAMethodNotFoundException",
      "NotAuthorizedException",
      "PasswordHistoryPolicyViolationException",
      "PasswordResetRequiredException",
      "ResourceNotFoundException",
      "SoftwareTokenMFANotFoundException",
      "TooManyRequestsException",
      "UnexpectedFunqoException",
      "UserFunqoValidationException",
      "UserNotConfirmedException",
      "UserNotFoundException"}},
    {rowOf<AdminSetUserMFAPreferenceOperation>(sigv4, withoutMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "PasswordResetRequiredException",
      "ResourceNotFoundException",
      "UserNotConfirmedException",
      "UserNotFoundException"}},
    {rowOf<AdminSetUserPasswordOperation>(sigv4, withoutMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "InvalidPasswordException",
      "NotAuthorizedException",
      "PasswordHistoryPolicyViolationException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UserNotFoundException"}},
    {rowOf<AdminSetUserSettingsOperation>(sigv4, withoutMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "UserNotFoundException"}},
    {rowOf<AdminUpdateAuthEventFeedbackOperation>(sigv4, withoutMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UserNotFoundException",
      "UserPoolAddOnNotEnabledException"}},
    {rowOf<AdminUpdateDeviceStatusOperation>(sigv4, withoutMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "InvalidUserPoolConfigurationException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UserNotFoundException"}},
    {rowOf<AdminUpdateUserAttributesOperation>(sigv4, withoutMembers),
     {"AliasExistsException",
      "InternalErrorException",
      "InvalidEmailRoleAccessPolicyException",
      "InvalidFunqoResponseException",
      "InvalidParameterException",
      "InvalidSmsRoleAccessPolicyException",
      "InvalidSmsRoleTrustRelationshipException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UnexpectedFunqoException",
      "UserFunqoValidationException",
      "UserNotFoundException"}},
    {rowOf<AdminUserGlobalSignOutOperation>(sigv4, withoutMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UserNotFoundException"}},
    {rowOf<AssociateSoftwareTokenOperation>(none, withMembers),
     {"ConcurrentModificationException",
      "ForbiddenException",
      "InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "SoftwareTokenMFANotFoundException"}},
    {rowOf<ChangePasswordOperation>(none, withoutMembers),
     {"ForbiddenException",
      "InternalErrorException",
      "InvalidParameterException",
      "InvalidPasswordException",
      "LimitExceededException",
      "NotAuthorizedException",
      "PasswordHistoryPolicyViolationException",
      "PasswordResetRequiredException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UserNotConfirmedException",
      "UserNotFoundException"}},
    {rowOf<CompleteWebAuthnRegistrationOperation>(none, withoutMembers),
     {"ForbiddenException",
      "InternalErrorException",
      "InvalidParameterException",
      "LimitExceededException",
      "NotAuthorizedException",
      "TooManyRequestsException",
      "WebAuthnChallengeNotFoundException",
      "WebAuthnClientMismatchException",
      "WebAuthnCredentialNotSupportedException",
      "WebAuthnNotEnabledException",
      "WebAuthnOriginNotAllowedException",
      "WebAuthnRelyingPartyMismatchException"}},
    {rowOf<ConfirmDeviceOperation>(none, withMembers),
     {"DeviceKeyExistsException",
      "ForbiddenException",
      "InternalErrorException",
      "InvalidFunqoResponseException",
      "InvalidParameterException",
      "InvalidPasswordException",
      "InvalidUserPoolConfigurationException",
      "NotAuthorizedException",
      "PasswordResetRequiredException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UsernameExistsException",
      "UserNotConfirmedException",
      "UserNotFoundException"}},
    {rowOf<ConfirmForgotPasswordOperation>(none, withoutMembers),
     {"CodeMismatchException",
      "ExpiredCodeException",
      "ForbiddenException",
      "InternalErrorException",
      "InvalidFunqoResponseException",
      "InvalidParameterException",
      "InvalidPasswordException",
      "LimitExceededException",
      "NotAuthorizedException",
      "PasswordHistoryPolicyViolationException",
      "ResourceNotFoundException",
      "TooManyFailedAttemptsException",
      "TooManyRequestsException",
      "UnexpectedFunqoException",
      "UserFunqoValidationException",
      "UserNotConfirmedException",
      "UserNotFoundException"}},
    {rowOf<ConfirmSignUpOperation>(none, withMembers),
     {"AliasExistsException",
      "CodeMismatchException",
      "ExpiredCodeException",
      "ForbiddenException",
      "InternalErrorException",
      "InvalidFunqoResponseException",
      "InvalidParameterException",
      "LimitExceededException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyFailedAttemptsException",
      "TooManyRequestsException",
      "UnexpectedFunqoException",
      "UserFunqoValidationException",
      "UserNotFoundException"}},
    {rowOf<CreateGroupOperation>(sigv4, withMembers),
     {"GroupExistsException",
      "InternalErrorException",
      "InvalidParameterException",
      "LimitExceededException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException"}},
    {rowOf<CreateIdentityProviderOperation>(sigv4, withMembers),
     {"DuplicateProviderException",
      "InternalErrorException",
      "InvalidParameterException",
      "LimitExceededException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException"}},
    {rowOf<CreateManagedLoginBrandingOperation>(sigv4, withMembers),
     {"ConcurrentModificationException",
      "InternalErrorException",
      "InvalidParameterException",
      "LimitExceededException",
      "ManagedLoginBrandingExistsException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException"}},
    {rowOf<CreateResourceServerOperation>(sigv4, withMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "LimitExceededException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException"}},
    {rowOf<CreateUserImportJobOperation>(sigv4, withMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "LimitExceededException",
      "NotAuthorizedException",
      "PreconditionNotMetException",
      "ResourceNotFoundException",
      "TooManyRequestsException"}},
    {rowOf<CreateUserPoolOperation>(sigv4, withMembers),
     {"FeatureUnavailableInTierException",
      "InternalErrorException",
      "InvalidEmailRoleAccessPolicyException",
      "InvalidParameterException",
      "InvalidSmsRoleAccessPolicyException",
      "InvalidSmsRoleTrustRelationshipException",
      "LimitExceededException",
      "NotAuthorizedException",
      "TierChangeNotAllowedException",
      "TooManyRequestsException",
      "UserPoolTaggingException"}},
    {rowOf<CreateUserPoolClientOperation>(sigv4, withMembers),
     {"FeatureUnavailableInTierException",
      "InternalErrorException",
      "InvalidOAuthFlowException",
      "InvalidParameterException",
      "LimitExceededException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "ScopeDoesNotExistException",
      "TooManyRequestsException"}},
    {rowOf<CreateUserPoolDomainOperation>(sigv4, withMembers),
     {"ConcurrentModificationException",
      "FeatureUnavailableInTierException",
      "InternalErrorException",
      "InvalidParameterException",
      "LimitExceededException",
      "NotAuthorizedException",
      "ResourceNotFoundException"}},
    {rowOf<DeleteGroupOperation>(sigv4, withoutMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException"}},
    {rowOf<DeleteIdentityProviderOperation>(sigv4, withoutMembers),
     {"ConcurrentModificationException",
      "InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UnsupportedIdentityProviderException"}},
    {rowOf<DeleteManagedLoginBrandingOperation>(sigv4, withoutMembers),
     {"ConcurrentModificationException",
      "InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException"}},
    {rowOf<DeleteResourceServerOperation>(sigv4, withoutMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException"}},
    {rowOf<DeleteUserOperation>(none, withoutMembers),
     {"ForbiddenException",
      "InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "PasswordResetRequiredException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UserNotConfirmedException",
      "UserNotFoundException"}},
    {rowOf<DeleteUserAttributesOperation>(none, withoutMembers),
     {"ForbiddenException",
      "InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "PasswordResetRequiredException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UserNotConfirmedException",
      "UserNotFoundException"}},
    {rowOf<DeleteUserPoolOperation>(sigv4, withoutMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UserImportInProgressException"}},
    {rowOf<DeleteUserPoolClientOperation>(sigv4, withoutMembers),
     {"ConcurrentModificationException",
      "InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException"}},
    {rowOf<DeleteUserPoolDomainOperation>(sigv4, withoutMembers),
     {"ConcurrentModificationException",
      "InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException"}},
    {rowOf<DeleteWebAuthnCredentialOperation>(none, withoutMembers),
     {"ForbiddenException",
      "InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException"}},
    {rowOf<DescribeIdentityProviderOperation>(sigv4, withMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException"}},
    {rowOf<DescribeManagedLoginBrandingOperation>(sigv4, withMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException"}},
    {rowOf<DescribeManagedLoginBrandingByClientOperation>(sigv4, withMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException"}},
    {rowOf<DescribeResourceServerOperation>(sigv4, withMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException"}},
    {rowOf<DescribeRiskConfigurationOperation>(sigv4, withMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException",
      "UserPoolAddOnNotEnabledException"}},
    {rowOf<DescribeUserImportJobOperation>(sigv4, withMembers),
     {"InternalErrorException",
      "InvalidParameterException",
      "NotAuthorizedException",
      "ResourceNotFoundException",
      "TooManyRequestsException"}},
};

// Finds a row by the operation's name, for tests that pick out single operations. The reference
// points into the static table, so it stays valid for the whole run.
const OperationRow &operation(std::string_view name) {
    // Compares with name, not methodName, so callers write "AdminGetUser" with a capital first
    // letter.
    const auto found = std::find_if(std::begin(kOperations), std::end(kOperations), [&](const OperationRow &row) {
        return row.traits.name == name;
    });
    // The end iterator must not be dereferenced, so a name without a row is reported before the
    // return. Throwing makes a misspelt name in a test case fail with that name in the text, where
    // a fallback row would quietly test something else.
    if (found == std::end(kOperations)) {
        throw std::invalid_argument("no operation " + std::string(name));
    }
    return *found;
}

// Checks the hand-written expectations against the facts taken from each operation. The method
// name and target are derived from the name, so they need no columns of their own in the table.
TEST(FirstOperationsTraits, NamesTargetsAuthAndEmptyOutputs) {
    // The loops visit only the rows that exist, so a row dropped by accident would make the tests
    // weaker without failing them. The fixed count catches that.
    ASSERT_EQ(std::size(kOperations), 57U);
    for (const OperationRow &row : kOperations) {
        const Traits &t = row.traits;
        SCOPED_TRACE(std::string(t.name));
        // A copy is needed because name is a read-only view and the next step changes a character.
        std::string method(t.name);
        // Moves the first letter from upper to lower case by its distance from 'A'. For
        // "DeleteGroup" that is 68 - 65 + 97 = 100, which is 'd', giving "deleteGroup". The step
        // relies on an ASCII capital in front. Later capitals stay, so "AdminSetUserMFAPreference"
        // becomes "adminSetUserMFAPreference".
        method[0] = static_cast<char>(method[0] - 'A' + 'a');
        EXPECT_EQ(t.methodName, method);
        // The target is the service's prefix, a dot and the unchanged name, for example
        // "TazuOstrelIdentityProviderService.AdminGetUser".
        EXPECT_EQ(t.target, "TazuOstrelIdentityProviderService." + std::string(t.name));
        EXPECT_EQ(t.auth, t.wantedAuth);
        // Giving an output struct its first data member, or taking away its last, changes the left
        // side, and the row's flag must then change with it. The test of empty outputs chooses its
        // rows by that flag.
        EXPECT_EQ(t.emptyOutput, t.wantedEmpty);
    }
}

// Checks the list in two steps. First its entries must appear in kUnsignedOperations in the same
// relative order, with gaps allowed; then membership must agree with the auth written in each row.
TEST(FirstOperationsTraits, TheNoAuthListKeepsTheResolversOrder) {
    const auto &noAuth = OstrelIdentityProviderService::noAuthOperations;
    const auto &kUnsignedOperations = operationnames::kUnsignedOperations;
    // This position only moves forward, and that is what tests the order. With a, b, c as the
    // reference list, the entries a, c are found at 0 and 2. The entries c, a fail, because the
    // search for a starts after c.
    auto from = kUnsignedOperations.begin();
    for (std::string_view name : noAuth) {
        SCOPED_TRACE(std::string(name));
        // Starts at the last match's successor, so names that stand only in the reference list are
        // skipped over. A name repeated in noAuth also fails, unless the reference list repeats it
        // too.
        const auto at = std::find(from, kUnsignedOperations.end(), name);
        // This has to be an ASSERT. Going on after a miss would compute a position past the end of
        // the list on the next line.
        ASSERT_NE(at, kUnsignedOperations.end()) << "not unsigned, or out of order";
        from = at + 1;
    }
    // The order check alone would accept a list with an entry missing. This pass covers both
    // directions for the operations in the table: one marked none must be listed, and one marked
    // sigv4 must not be.
    for (const OperationRow &row : kOperations) {
        SCOPED_TRACE(std::string(row.traits.name));
        // The list holds method names, so "deleteUser" is looked up and not "DeleteUser". For
        // DeleteUser both sides of the comparison below are true, and for AdminGetUser both are
        // false.
        const bool listed = std::find(noAuth.begin(), noAuth.end(), row.traits.methodName) != noAuth.end();
        EXPECT_EQ(listed, row.traits.wantedAuth == none);
    }
}

// Nested deeper than the reader allows: parsing it fails, so only a reader that never parses the body succeeds.
std::string tooDeep() {
    // The length is taken from the reader's own limit, so the text stays too deep if that limit
    // changes. Depth is used because a merely malformed body would prove nothing: ConfirmDevice
    // reads "<html>" as an output without values and does not throw.
    return std::string(clientruntime::json::Reader::kMaxNestingDepth + 8, '[');
}

// Operations without output members must succeed whatever the body holds. The control after the
// loop shows that the deepest body really does make a parsing reader fail.
TEST(FirstOperationsOutputs, AnEmptyOutputNeverReadsTheBody) {
    // The first four bodies are ones a tolerant parser might accept as well. The last is the one
    // that separates a reader that ignores the body from one that parses it.
    const std::string bodies[] = {"", "<html>bad gateway</html>", R"({"Unexpected": [1, 2]})", "null", tooDeep()};
    for (const OperationRow &row : kOperations) {
        // Chosen by the wanted flag and not the computed one, so an output that gains a member by
        // mistake is still run through this check.
        if (!row.traits.wantedEmpty) {
            continue;
        }
        SCOPED_TRACE(std::string(row.traits.name));
        // Three success statuses are tried, so the reader cannot depend on 200 alone. 204 is
        // paired with non-empty bodies too, because the scripted response carries whatever text it
        // is given.
        for (int status : {200, 201, 204}) {
            for (const std::string &body : bodies) {
                // The expectation is not fatal, so one failing pair does not hide the others. The
                // body is cut to 30 characters in the message because the deep one is a long run
                // of brackets; a shorter body is shown whole.
                EXPECT_NO_THROW(row.traits.read(response(status, body))) << status << " " << body.substr(0, 30);
            }
        }
    }
    // An output with members parses what it reads.
    EXPECT_THROW(operation("ConfirmDevice").traits.read(response(200, tooDeep())), clientruntime::ReaderError);
}

// Builds an error body with the code in "__type". The two message members differ only in the case
// of their first letter and hold different texts, so a test can tell which one reached which
// accessor. The code is pasted in without escaping, so it must not contain quotes or backslashes.
std::string errorBody(std::string_view code) {
    return R"({"__type": ")" + std::string(code) + R"(", "message": "lower", "Message": "Upper", "RequestId": "r-1"})";
}

// The code an error of the unknown kind carries, or nothing for any other error.
std::optional<std::string> unknownCode(const std::exception_ptr &error) {
    // As in filled, the pointer must hold an exception before it can be rethrown.
    try {
        std::rethrow_exception(error);
    } catch (const sdkruntime::UnknownTazuHTTPServiceError &e) {
        // An unknown error without a type name gives an empty string, while an error of another
        // class gives no value at all. The two stay distinguishable, and neither equals the
        // non-empty codes the tests send.
        return e.typeName().value_or("");
    } catch (...) {
        return std::nullopt;
    }
}

// Tests each operation's dispatcher with its own codes and then with codes it must not recognise.
// The second half matters because a dispatcher that recognised the whole client's errors would
// pass the first half for all operations.
TEST(FirstOperationsErrors, EachListedCodeGivesItsErrorAndEveryOtherAnUnknownOne) {
    for (const OperationRow &row : kOperations) {
        SCOPED_TRACE(std::string(row.traits.name));
        for (std::string_view code : row.codes) {
            SCOPED_TRACE(std::string(code));
            // Finds the entry that knows which class belongs to this code. The lookup goes through
            // the shared table so that the rows can stay plain lists of strings.
            const auto *kind = std::find_if(
                std::begin(kErrorKinds), std::end(kErrorKinds), [&](const ErrorKind &k) { return k.code == code; });
            // Guards the use of the pointer below, and also catches a code misspelt in an
            // operation's row, which would match no entry.
            ASSERT_NE(kind, std::end(kErrorKinds));
            // The code travels only in the body's "__type" member here, and the same 400 status is
            // used for all codes. The class of the resulting error therefore has to come from the
            // body.
            const std::exception_ptr error = row.traits.dispatch(response(400, errorBody(code)));
            const std::optional<Filled> got = kind->filled(error);
            // An empty result means the dispatcher built some other class, an unknown error
            // included. The fatal form is needed because the next lines read through the optional.
            ASSERT_TRUE(got) << "another error type";
            // The three values come from three members of errorBody: "message" gives "lower",
            // "Message" gives "Upper" and "RequestId" gives "r-1". Crossed members would show as
            // swapped texts.
            EXPECT_EQ(got->propertiesMessage, "lower");
            EXPECT_EQ(got->message, "Upper");
            EXPECT_EQ(got->requestID, "r-1");
        }
        // The client's other modeled errors are unknown to this operation, as are new codes and a listed code in
        // other letter case.
        std::vector<std::string> others = {"SomethingNewException"};
        // Collects the complement of the row's codes. AdminSetUserSettings lists five, so the
        // other kinds in the table go into the list, TooManyRequestsException among them. A kind
        // added to the table later is covered without touching this loop.
        for (const ErrorKind &kind : kErrorKinds) {
            if (std::find(row.codes.begin(), row.codes.end(), kind.code) == row.codes.end()) {
                others.emplace_back(kind.code);
            }
        }
        // Takes the first listed code, which needs a non-empty list. For AddCustomAttributes it
        // becomes "internalerrorexception", and a dispatcher that ignored case would wrongly
        // answer it with the modeled class.
        std::string lower(row.codes.front());
        // The parameter is an unsigned char because std::tolower is undefined for negative values
        // other than EOF, and a plain char may be negative.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
            return static_cast<char>(std::tolower(c));
        });
        others.push_back(lower);
        for (const std::string &code : others) {
            SCOPED_TRACE(code);
            // Two things are checked at once. The error must be of the unknown class, since an
            // empty optional never equals a string, and its type name must be the code exactly as
            // it was sent, letter case included.
            EXPECT_EQ(unknownCode(row.traits.dispatch(response(400, errorBody(code)))), code);
        }
    }
}

// States selected pairs of operation and code on their own, without reading the codes in
// kOperations. The previous test takes its expectations from that table, so a wrong entry there
// could agree with the same mistake in a dispatcher.
TEST(FirstOperationsErrors, OneCodeAcrossOperations) {
    struct Case {
        std::string_view operation;
        std::string_view code;
        bool modeled;
    };
    // Many pairs set close neighbours against each other. AdminGetUser models
    // UserNotFoundException while AdminGetDevice does not, and AdminSetUserPassword models
    // TooManyRequestsException while AdminSetUserSettings does not. Copying a dispatcher from the
    // operation next door would break one side of such a pair.
    const Case cases[] = {
        {"AdminGetUser", "UserNotFoundException", true},
        {"AdminGetDevice", "UserNotFoundException", false},
        {"AdminUpdateDeviceStatus", "UserNotFoundException", true},
        {"AdminListDevices", "UserNotFoundException", false},
        {"DeleteUser", "UserNotFoundException", true},
        {"DeleteUserAttributes", "UserNotFoundException", true},
        {"DeleteWebAuthnCredential", "UserNotFoundException", false},
        {"CreateGroup", "LimitExceededException", true},
        {"ConfirmDevice", "LimitExceededException", false},
        {"CreateUserPoolClient", "InvalidOAuthFlowException", true},
        {"CreateUserPool", "InvalidOAuthFlowException", false},
        {"DeleteUserPool", "UserImportInProgressException", true},
        {"AddCustomAttributes", "UserImportInProgressException", true},
        {"DeleteUserPoolClient", "UserImportInProgressException", false},
        {"AdminSetUserMFAPreference", "TooManyRequestsException", false},
        {"AdminSetUserSettings", "TooManyRequestsException", false},
        {"AdminSetUserPassword", "TooManyRequestsException", true},
        {"DeleteGroup", "notauthorizedexception", false},
        {"CreateUserPool", "NOTAUTHORIZEDEXCEPTION", false},
        // The operations that answer the five common errors.
        {"DeleteGroup", "NotAuthorizedException", true},
        {"DeleteResourceServer", "NotAuthorizedException", true},
        {"DescribeIdentityProvider", "NotAuthorizedException", true},
        {"DescribeManagedLoginBranding", "NotAuthorizedException", true},
        {"DescribeManagedLoginBrandingByClient", "NotAuthorizedException", true},
        {"DescribeResourceServer", "NotAuthorizedException", true},
        {"DescribeUserImportJob", "NotAuthorizedException", true},
        {"DescribeUserImportJob", "LimitExceededException", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + std::string(c.code));
        // A name without a row makes operation() throw, so a misspelt case fails instead of being
        // skipped.
        const std::exception_ptr error = operation(c.operation).traits.dispatch(response(400, errorBody(c.code)));
        if (c.modeled) {
            // Catches through the common ModeledError interface, so the case needs no class of its
            // own. The type name then tells which modeled error it was.
            try {
                std::rethrow_exception(error);
            } catch (const clientruntime::ModeledError &modeled) {
                EXPECT_EQ(modeled.properties().typeName, c.code);
            } catch (...) {
                // Records the failure without leaving the loop, so the remaining cases still run.
                ADD_FAILURE() << "not a modeled error";
            }
        } else {
            // A modeled error gives an empty optional here and fails. The text must also match as
            // sent, so "NOTAUTHORIZEDEXCEPTION" has to come back in capitals.
            EXPECT_EQ(unknownCode(error), std::string(c.code));
        }
    }
}

// The body that an operation's writer gives from a fresh root.
template <typename Op> clientruntime::Data bodyOf(const typename Op::Input &input) {
    // Each call makes its own root writer, so no keys from one case can carry over into the next.
    const auto root = std::make_shared<clientruntime::json::Writer>(clientruntime::json::NodeInfo(""));
    // The writer is called directly, without a request or a client around it. It fills the root,
    // and data() must come afterwards to turn the finished tree into bytes.
    Op::write(input, *root);
    return root->data();
}

// Compares what each writer produces with a body written out by hand. Several operations have more
// than one case, so that an absent member, an empty one and a false or zero one can be told apart.
TEST(FirstOperationsInputs, WrittenBodies) {
    struct Case {
        // Used as the trace text. Where an operation has several cases, the name says what sets
        // this one apart.
        const char *name;
        // A function and not a finished body, so that the input is built and written inside the
        // loop, under the case's trace. An exception from a writer is then tied to its case and
        // not to the building of the whole table.
        std::function<clientruntime::Data()> body;
        // Compared as JSON and not as text, so the line breaks and indentation in the longer raw
        // strings have no effect. The order of keys has a test of its own further down.
        std::string_view want;
    };
    using types::AttributeType;
    using types::ProviderUserIdentifierType;
    // The inputs use designated initialisers, and members left out stay unset. C++ requires the
    // designators in the order of declaration, so a reordered input struct stops these cases from
    // compiling. An unset optional member must leave no key at all in the body, and that is why
    // the wanted bodies list only what was set.
    const Case cases[] = {
        // Administration of users.
        {"AddCustomAttributes",
         [] {
             // The field has a trailing underscore because mutable is a C++ keyword, yet the key
             // on the wire is still "Mutable". Only the two members set on the attribute appear,
             // so its other members must not be written with default values.
             return bodyOf<AddCustomAttributesOperation>(
                 {.customAttributes = std::vector<types::SchemaAttributeType>{{.mutable_ = true, .name = "tier"}},
                  .userPoolId = "p"});
         },
         R"({"CustomAttributes": [{"Mutable": true, "Name": "tier"}], "UserPoolId": "p"})"},
        {"AdminAddUserToGroup",
         [] { return bodyOf<AdminAddUserToGroupOperation>({.groupName = "g", .userPoolId = "p", .username = "jo"}); },
         R"({"GroupName": "g", "UserPoolId": "p", "Username": "jo"})"},
        {"AdminConfirmSignUp",
         [] {
             // The braces nest in three levels: the optional, the map inside it and one key and
             // value pair. The map's keys are the caller's data and go out unchanged, unlike
             // member names, which are given their wire spelling.
             return bodyOf<AdminConfirmSignUpOperation>(
                 {.clientMetadata = {{{"k", "v"}}}, .userPoolId = "p", .username = "jo"});
         },
         R"({"ClientMetadata": {"k": "v"}, "UserPoolId": "p", "Username": "jo"})"},
        {"AdminCreateUser with empty attributes and metadata",
         [] {
             // The types are spelt out because a bare {} would make the optional itself empty.
             // With a real but empty map and vector the keys must be written as {} and [], which
             // is a different request from leaving them out.
             return bodyOf<AdminCreateUserOperation>(
                 {.clientMetadata = std::map<std::string, std::string>{},
                  .userAttributes = std::vector<AttributeType>{}});
         },
         R"({"ClientMetadata": {}, "UserAttributes": []})"},
        {"AdminCreateUser with a message action the client does not know",
         [] {
             // A value made with sdkUnknown is written as its raw text, so "DEFER" reaches the
             // service although the client has no constant for it. ForceAliasCreation is false and
             // still written, because it was set. The second attribute has no value, so its object
             // has only a "Name" and not a null "Value".
             return bodyOf<AdminCreateUserOperation>(
                 {.desiredDeliveryMediums = {{types::DeliveryMediumType::email, types::DeliveryMediumType::sms}},
                  .forceAliasCreation = false,
                  .messageAction = types::MessageActionType::sdkUnknown("DEFER"),
                  .temporaryPassword = "Temp#1",
                  .userAttributes = {{{.name = "email", .value = "jo@example.com"}, {.name = "locale"}}},
                  .userPoolId = "p",
                  .username = "jo",
                  .validationData = {{{.name = "v", .value = "1"}}}});
         },
         R"({"DesiredDeliveryMediums": ["EMAIL", "SMS"], "ForceAliasCreation": false, "MessageAction": "DEFER",
             "TemporaryPassword": "Temp#1",
             "UserAttributes": [{"Name": "email", "Value": "jo@example.com"}, {"Name": "locale"}],
             "UserPoolId": "p", "Username": "jo", "ValidationData": [{"Name": "v", "Value": "1"}]})"},
        {"AdminDeleteUser",
         [] { return bodyOf<AdminDeleteUserOperation>({.userPoolId = "p", .username = "jo"}); },
         R"({"UserPoolId": "p", "Username": "jo"})"},
        {"AdminDeleteUserAttributes",
         [] {
             // The attribute names are plain strings in an array, and the colon in "custom:tier"
             // is ordinary text that needs no escaping.
             return bodyOf<AdminDeleteUserAttributesOperation>(
                 {.userAttributeNames = {{"custom:tier"}}, .userPoolId = "p", .username = "jo"});
         },
         R"({"UserAttributeNames": ["custom:tier"], "UserPoolId": "p", "Username": "jo"})"},
        {"AdminDisableProviderForUser with an empty user",
         [] { return bodyOf<AdminDisableProviderForUserOperation>({.user = ProviderUserIdentifierType{}}); },
         R"({"User": {}})"},
        {"AdminDisableProviderForUser without a user",
         [] { return bodyOf<AdminDisableProviderForUserOperation>({.userPoolId = "p"}); },
         R"({"UserPoolId": "p"})"},
        {"AdminDisableUser",
         [] { return bodyOf<AdminDisableUserOperation>({.username = "jo"}); },
         R"({"Username": "jo"})"},
        {"AdminEnableUser",
         [] { return bodyOf<AdminEnableUserOperation>({.userPoolId = "p"}); },
         R"({"UserPoolId": "p"})"},
        {"AdminForgetDevice",
         [] { return bodyOf<AdminForgetDeviceOperation>({.deviceKey = "dk", .userPoolId = "p", .username = "jo"}); },
         R"({"DeviceKey": "dk", "UserPoolId": "p", "Username": "jo"})"},
        {"AdminGetDevice",
         [] { return bodyOf<AdminGetDeviceOperation>({.deviceKey = "dk", .username = "jo"}); },
         R"({"DeviceKey": "dk", "Username": "jo"})"},
        {"AdminGetUser",
         [] { return bodyOf<AdminGetUserOperation>({.userPoolId = "p", .username = "jo"}); },
         R"({"UserPoolId": "p", "Username": "jo"})"},
        {"AdminInitiateAuth with empty analytics and only an address in the context",
         [] {
             // A nested struct that is present but has nothing set is written as an empty object.
             // In the context only the address is set, so the other context keys must stay out.
             return bodyOf<AdminInitiateAuthOperation>(
                 {.analyticsMetadata = types::AnalyticsMetadataType{},
                  .contextData = types::ContextDataType{.ipAddress = "192.0.2.7"}});
         },
         R"({"AnalyticsMetadata": {}, "ContextData": {"IpAddress": "192.0.2.7"}})"},
        {"AdminInitiateAuth with every member",
         [] {
             // Shows that key spelling is set for each member and not by one rule: within
             // "HttpHeaders" the keys start in lower case, "headerName" and "headerValue", while
             // the members around them start with a capital. The want string lists USERNAME before
             // PASSWORD just as the input does, but only the content of that map is being
             // compared.
             return bodyOf<AdminInitiateAuthOperation>(
                 {.analyticsMetadata = types::AnalyticsMetadataType{.analyticsEndpointId = "ep"},
                  .authFlow = types::AuthFlowType::adminUserPasswordAuth,
                  .authParameters = {{{"USERNAME", "jo"}, {"PASSWORD", "pw"}}},
                  .clientId = "c",
                  .clientMetadata = {{{"k", "v"}}},
                  .contextData =
                      types::ContextDataType{
                          .encodedData = "e",
                          .httpHeaders = {{{.headerName = "User-Agent", .headerValue = "quorvel"}}},
                          .ipAddress = "192.0.2.7",
                          .serverName = "login.example",
                          .serverPath = "/signin"},
                  .session = "s",
                  .userPoolId = "p"});
         },
         R"({"AnalyticsMetadata": {"AnalyticsEndpointId": "ep"}, "AuthFlow": "ADMIN_USER_PASSWORD_AUTH",
             "AuthParameters": {"USERNAME": "jo", "PASSWORD": "pw"}, "ClientId": "c", "ClientMetadata": {"k": "v"},
             "ContextData": {"EncodedData": "e",
                             "HttpHeaders": [{"headerName": "User-Agent", "headerValue": "quorvel"}],
                             "IpAddress": "192.0.2.7", "ServerName": "login.example", "ServerPath": "/signin"},
             "Session": "s", "UserPoolId": "p"})"},
        {"AdminLinkProviderForUser",
         [] {
             // Source and destination have the same type but go under different keys. The
             // destination leaves out its attribute name, so a writer that swapped the two, or
             // that wrote unset members, would give a different body.
             return bodyOf<AdminLinkProviderForUserOperation>(
                 {.destinationUser =
                      ProviderUserIdentifierType{.providerAttributeValue = "jo", .providerName = "Ostrel"},
                  .sourceUser =
                      ProviderUserIdentifierType{
                          .providerAttributeName = "Cognate_Subject",
                          .providerAttributeValue = "1234",
                          .providerName = "Veltrix"},
                  .userPoolId = "p"});
         },
         R"({"DestinationUser": {"ProviderAttributeValue": "jo", "ProviderName": "Ostrel"},
             "SourceUser": {"ProviderAttributeName": "Cognate_Subject", "ProviderAttributeValue": "1234",
                            "ProviderName": "Veltrix"},
             "UserPoolId": "p"})"},
        {"AdminListDevices pages by Limit and PaginationToken",
         [] { return bodyOf<AdminListDevicesOperation>({.limit = 10, .username = "jo"}); },
         R"({"Limit": 10, "Username": "jo"})"},
        {"AdminListDevices with a token",
         [] { return bodyOf<AdminListDevicesOperation>({.paginationToken = "t", .userPoolId = "p"}); },
         R"({"PaginationToken": "t", "UserPoolId": "p"})"},
        {"AdminListGroupsForUser pages by Limit and NextToken",
         [] { return bodyOf<AdminListGroupsForUserOperation>({.limit = 5, .nextToken = "n", .username = "jo"}); },
         R"({"Limit": 5, "NextToken": "n", "Username": "jo"})"},
        {"AdminListUserAuthEvents pages by MaxResults",
         [] { return bodyOf<AdminListUserAuthEventsOperation>({.maxResults = 10, .nextToken = "n"}); },
         R"({"MaxResults": 10, "NextToken": "n"})"},
        {"AdminRemoveUserFromGroup",
         [] { return bodyOf<AdminRemoveUserFromGroupOperation>({.groupName = "g", .userPoolId = "p"}); },
         R"({"GroupName": "g", "UserPoolId": "p"})"},
        {"AdminResetUserPassword",
         [] {
             // The metadata must come out as a nested object beside the two identifying members,
             // the same shape as in AdminConfirmSignUp.
             return bodyOf<AdminResetUserPasswordOperation>(
                 {.clientMetadata = {{{"k", "v"}}}, .userPoolId = "p", .username = "jo"});
         },
         R"({"ClientMetadata": {"k": "v"}, "UserPoolId": "p", "Username": "jo"})"},
        {"AdminRespondToAuthChallenge",
         [] {
             // The challenge name is an enum constant whose wire text is "SMS_MFA", while the
             // "SMS_MFA_CODE" key is caller data in a map. Both nested structs are present without
             // values and must appear as {}.
             return bodyOf<AdminRespondToAuthChallengeOperation>(
                 {.analyticsMetadata = types::AnalyticsMetadataType{},
                  .challengeName = types::ChallengeNameType::smsMfa,
                  .challengeResponses = {{{"SMS_MFA_CODE", "123456"}}},
                  .clientId = "c",
                  .contextData = types::ContextDataType{},
                  .session = "s",
                  .userPoolId = "p"});
         },
         R"({"AnalyticsMetadata": {}, "ChallengeName": "SMS_MFA", "ChallengeResponses": {"SMS_MFA_CODE": "123456"},
             "ClientId": "c", "ContextData": {}, "Session": "s", "UserPoolId": "p"})"},
        {"AdminSetUserMFAPreference with one setting",
         [] {
             // Only the SMS setting is given, so the keys of the email and software token settings
             // must be absent. Writing them with false flags would be a different request.
             return bodyOf<AdminSetUserMFAPreferenceOperation>(
                 {.smsMfaSettings = types::SMSMfaSettingsType{.enabled = true, .preferredMfa = false},
                  .username = "jo"});
         },
         R"({"SMSMfaSettings": {"Enabled": true, "PreferredMfa": false}, "Username": "jo"})"},
        {"AdminSetUserMFAPreference with settings made without values",
         [] {
             // The flags inside these settings are written even when the caller did not set them.
             // The token setting sets only preferredMfa, and its body still carries "Enabled":
             // false. An empty settings struct is therefore not an empty object on the wire,
             // unlike the analytics metadata above.
             return bodyOf<AdminSetUserMFAPreferenceOperation>(
                 {.emailMfaSettings = types::EmailMfaSettingsType{},
                  .smsMfaSettings = types::SMSMfaSettingsType{},
                  .softwareTokenMfaSettings = types::SoftwareTokenMfaSettingsType{.preferredMfa = true},
                  .userPoolId = "p"});
         },
         R"({"EmailMfaSettings": {"Enabled": false, "PreferredMfa": false},
             "SMSMfaSettings": {"Enabled": false, "PreferredMfa": false},
             "SoftwareTokenMfaSettings": {"Enabled": false, "PreferredMfa": true}, "UserPoolId": "p"})"},
        {"AdminSetUserPassword, not permanent",
         [] { return bodyOf<AdminSetUserPasswordOperation>({.password = "pw", .permanent = false}); },
         R"({"Password": "pw", "Permanent": false})"},
        {"AdminSetUserPassword, permanent absent",
         [] { return bodyOf<AdminSetUserPasswordOperation>({.password = "pw", .userPoolId = "p"}); },
         R"({"Password": "pw", "UserPoolId": "p"})"},
        {"AdminSetUserSettings",
         [] {
             // The key starts with "MFAOptions" in capitals although the field is mfaOptions, so
             // it cannot be made by raising the first letter of the field's name.
             return bodyOf<AdminSetUserSettingsOperation>(
                 {.mfaOptions = {{{.attributeName = "phone_number", .deliveryMedium = types::DeliveryMediumType::sms}}},
                  .username = "jo"});
         },
         R"({"MFAOptions": [{"AttributeName": "phone_number", "DeliveryMedium": "SMS"}], "Username": "jo"})"},
        {"AdminUpdateAuthEventFeedback",
         [] {
             // This enum's wire text is "Invalid" in mixed case. Raw values follow no shared style
             // across the enums, so each has to be checked as it is sent.
             return bodyOf<AdminUpdateAuthEventFeedbackOperation>(
                 {.eventId = "e1", .feedbackValue = types::FeedbackValueType::invalid, .userPoolId = "p"});
         },
         R"({"EventId": "e1", "FeedbackValue": "Invalid", "UserPoolId": "p"})"},
        {"AdminUpdateDeviceStatus",
         [] {
             // Another spelling style for an enum: the constant notRemembered goes out as
             // "not_remembered", with an underscore and in lower case.
             return bodyOf<AdminUpdateDeviceStatusOperation>(
                 {.deviceKey = "dk", .deviceRememberedStatus = types::DeviceRememberedStatusType::notRemembered});
         },
         R"({"DeviceKey": "dk", "DeviceRememberedStatus": "not_remembered"})"},
        {"AdminUpdateUserAttributes",
         [] {
             // The attribute list holds structs, which accounts for the extra level of braces: the
             // optional, the vector and then each attribute.
             return bodyOf<AdminUpdateUserAttributesOperation>(
                 {.clientMetadata = {{{"k", "v"}}}, .userAttributes = {{{.name = "email", .value = "a@example.com"}}}});
         },
         R"({"ClientMetadata": {"k": "v"}, "UserAttributes": [{"Name": "email", "Value": "a@example.com"}]})"},
        {"AdminUserGlobalSignOut",
         [] { return bodyOf<AdminUserGlobalSignOutOperation>({.userPoolId = "p", .username = "jo"}); },
         R"({"UserPoolId": "p", "Username": "jo"})"},
        // The signed-in user's own operations.
        {"AssociateSoftwareToken",
         [] { return bodyOf<AssociateSoftwareTokenOperation>({.accessToken = "at", .session = "s"}); },
         R"({"AccessToken": "at", "Session": "s"})"},
        {"ChangePassword",
         [] {
             // The old and the new password have different values here, so a writer that crossed
             // the two members would be caught.
             return bodyOf<ChangePasswordOperation>(
                 {.accessToken = "at", .previousPassword = "old", .proposedPassword = "new"});
         },
         R"({"AccessToken": "at", "PreviousPassword": "old", "ProposedPassword": "new"})"},
        {"CompleteWebAuthnRegistration writes the credential as JSON",
         [] {
             // The credential is a free-form document and must be nested as an object, not sent as
             // a string holding JSON. Its keys keep the caller's spelling, as in "clientDataJSON",
             // and "e30" remains a plain string.
             return bodyOf<CompleteWebAuthnRegistrationOperation>(
                 {.accessToken = "at",
                  .credential = clientruntime::Document::map(
                      {{"id", "cred-1"},
                       {"response", clientruntime::Document::map({{"clientDataJSON", "e30"}})},
                       {"type", "public-key"}})});
         },
         R"({"AccessToken": "at",
             "Credential": {"id": "cred-1", "response": {"clientDataJSON": "e30"}, "type": "public-key"}})"},
        {"ConfirmDevice with an empty verifier",
         [] {
             // The verifier is set but holds nothing, so its key must still appear, with {} as the
             // value.
             return bodyOf<ConfirmDeviceOperation>(
                 {.deviceKey = "dk", .deviceSecretVerifierConfig = types::DeviceSecretVerifierConfigType{}});
         },
         R"({"DeviceKey": "dk", "DeviceSecretVerifierConfig": {}})"},
        {"ConfirmDevice with every member",
         [] {
             // The companion of the case above, with both inner members filled. They belong inside
             // "DeviceSecretVerifierConfig" and must not end up among the outer keys.
             return bodyOf<ConfirmDeviceOperation>(
                 {.accessToken = "at",
                  .deviceKey = "dk",
                  .deviceName = "laptop",
                  .deviceSecretVerifierConfig =
                      types::DeviceSecretVerifierConfigType{.passwordVerifier = "pv", .salt = "salt"}});
         },
         R"({"AccessToken": "at", "DeviceKey": "dk", "DeviceName": "laptop",
             "DeviceSecretVerifierConfig": {"PasswordVerifier": "pv", "Salt": "salt"}})"},
        {"ConfirmForgotPassword",
         [] {
             // Fills eight members at once, two of them nested, so that a missing or misspelt key
             // cannot hide. Both nested objects hold strings, and each must stay under its own
             // key.
             return bodyOf<ConfirmForgotPasswordOperation>(
                 {.analyticsMetadata = types::AnalyticsMetadataType{.analyticsEndpointId = "ep"},
                  .clientId = "c",
                  .clientMetadata = {{{"k", "v"}}},
                  .confirmationCode = "123",
                  .password = "pw",
                  .secretHash = "h",
                  .userContextData = types::UserContextDataType{.encodedData = "e", .ipAddress = "192.0.2.1"},
                  .username = "jo"});
         },
         R"({"AnalyticsMetadata": {"AnalyticsEndpointId": "ep"}, "ClientId": "c", "ClientMetadata": {"k": "v"},
             "ConfirmationCode": "123", "Password": "pw", "SecretHash": "h",
             "UserContextData": {"EncodedData": "e", "IpAddress": "192.0.2.1"}, "Username": "jo"})"},
        {"ConfirmSignUp with only the user name",
         [] { return bodyOf<ConfirmSignUpOperation>({.username = "jo"}); },
         R"({"Username": "jo"})"},
        {"ConfirmSignUp",
         [] {
             // The user name is left out here, while the case before sends nothing else. Together
             // they show that the writer demands neither half of the input and simply writes what
             // is set.
             return bodyOf<ConfirmSignUpOperation>(
                 {.clientId = "c",
                  .confirmationCode = "123",
                  .forceAliasCreation = true,
                  .session = "s",
                  .userContextData = types::UserContextDataType{}});
         },
         R"({"ClientId": "c", "ConfirmationCode": "123", "ForceAliasCreation": true, "Session": "s",
             "UserContextData": {}})"},
        // Groups, providers, branding, resource servers and imports.
        {"CreateGroup",
         [] {
             // A precedence of 0 is a set value and must be written. A writer that tested the
             // number instead of whether it was present would drop it.
             return bodyOf<CreateGroupOperation>(
                 {.description = "d", .groupName = "g", .precedence = 0, .roleZerna = "zrn:role", .userPoolId = "p"});
         },
         R"({"Description": "d", "GroupName": "g", "Precedence": 0, "RoleZerna": "zrn:role", "UserPoolId": "p"})"},
        {"CreateIdentityProvider",
         [] {
             // Three kinds of text meet here. The map keys "email" and "MetadataURL" are passed
             // through as given, the identifiers form a plain array, and the provider type is an
             // enum sent as "SAML".
             return bodyOf<CreateIdentityProviderOperation>(
                 {.attributeMapping = {{{"email", "mail"}}},
                  .idpIdentifiers = {{"corp"}},
                  .providerDetails = {{{"MetadataURL", "https://idp.example/md"}}},
                  .providerName = "Corp",
                  .providerType = types::IdentityProviderTypeType::saml,
                  .userPoolId = "p"});
         },
         R"({"AttributeMapping": {"email": "mail"}, "IdpIdentifiers": ["corp"],
             "ProviderDetails": {"MetadataURL": "https://idp.example/md"}, "ProviderName": "Corp",
             "ProviderType": "SAML", "UserPoolId": "p"})"},
        {"CreateManagedLoginBranding",
         [] {
             // The settings are a free-form document, so the key "colour" is kept as the caller
             // wrote it. The flag is false and set, and therefore has to appear.
             return bodyOf<CreateManagedLoginBrandingOperation>(
                 {.clientId = "c",
                  .settings = clientruntime::Document::map({{"colour", "blue"}}),
                  .useOstrelProvidedValues = false,
                  .userPoolId = "p"});
         },
         R"({"ClientId": "c", "Settings": {"colour": "blue"}, "UseOstrelProvidedValues": false, "UserPoolId": "p"})"},
        {"CreateResourceServer",
         [] {
             // Each scope is an object with two members of its own. The texts differ, so a swapped
             // description and name would be noticed.
             return bodyOf<CreateResourceServerOperation>(
                 {.identifier = "https://api.example",
                  .name = "api",
                  .scopes = {{{.scopeDescription = "read it", .scopeName = "read"}}},
                  .userPoolId = "p"});
         },
         R"({"Identifier": "https://api.example", "Name": "api",
             "Scopes": [{"ScopeDescription": "read it", "ScopeName": "read"}], "UserPoolId": "p"})"},
        {"CreateUserImportJob",
         [] {
             // The logs role is named before the job name because the input struct declares it
             // first. The test of key order checks the same sequence in the body.
             return bodyOf<CreateUserImportJobOperation>(
                 {.metrivoLogsRoleZerna = "zrn:logs", .jobName = "import", .userPoolId = "p"});
         },
         R"({"MetrivoLogsRoleZerna": "zrn:logs", "JobName": "import", "UserPoolId": "p"})"},
        // User pools and their app clients.
        {"CreateUserPool with only the pool name",
         [] { return bodyOf<CreateUserPoolOperation>({.poolName = "pool"}); },
         R"({"PoolName": "pool"})"},
        {"CreateUserPool with two false device flags",
         [] { return bodyOf<CreateUserPoolOperation>({.deviceConfiguration = types::DeviceConfigurationType{}}); },
         R"({"DeviceConfiguration": {"ChallengeRequiredOnNewDevice": false,
                                     "DeviceOnlyRememberedOnUserPrompt": false}})"},
        {"CreateUserPool with an empty password policy",
         [] {
             // The minimum length is left out when unset, whereas the four requirement flags and
             // the validity days go out with their default values. An empty policy thus still
             // sends false four times and one zero.
             return bodyOf<CreateUserPoolOperation>(
                 {.policies = types::UserPoolPolicyType{.passwordPolicy = types::PasswordPolicyType{}}});
         },
         R"({"Policies": {"PasswordPolicy": {"RequireLowercase": false, "RequireNumbers": false,
             "RequireSymbols": false, "RequireUppercase": false, "TemporaryPasswordValidityDays": 0}}})"},
        {"CreateUserPool settings that always carry their flags",
         [] {
             // Three ways to be empty stand side by side. The admin settings always carry a flag
             // and a number, the alias list is an empty array, and the user name settings have
             // nothing to write and become {}.
             return bodyOf<CreateUserPoolOperation>(
                 {.adminCreateUserConfig = types::AdminCreateUserConfigType{},
                  .aliasAttributes = std::vector<types::AliasAttributeType>{},
                  .usernameConfiguration = types::UsernameConfigurationType{}});
         },
         R"({"AdminCreateUserConfig": {"AllowAdminCreateUserOnly": false, "UnusedAccountValidityDays": 0},
             "AliasAttributes": [], "UsernameConfiguration": {}})"},
        {"CreateUserPool with two SMS keys and an unknown sender version",
         [] {
             // The same field name, smsMessage, has two wire spellings: "SMSMessage" in the
             // invitation template and "SmsMessage" in the verification template. Sharing one key
             // table between the two would break one of them. The sender version is unknown to the
             // client and passes through as "V9_0".
             return bodyOf<CreateUserPoolOperation>(
                 {.adminCreateUserConfig =
                      types::AdminCreateUserConfigType{
                          .allowAdminCreateUserOnly = true,
                          .inviteMessageTemplate = types::MessageTemplateType{.smsMessage = "code {####}"},
                          .unusedAccountValidityDays = 7},
                  .funqoConfig =
                      types::FunqoConfigType{
                          .customEmailSender =
                              types::CustomEmailFunqoVersionConfigType{
                                  .funqoZerna = "zrn:fn",
                                  .funqoVersion = types::CustomEmailSenderFunqoVersionType::sdkUnknown("V9_0")},
                          .sarnetKeyID = "key"},
                  .verificationMessageTemplate =
                      types::VerificationMessageTemplateType{.smsMessage = "verify {####}"}});
         },
         R"({"AdminCreateUserConfig": {"AllowAdminCreateUserOnly": true,
                                       "InviteMessageTemplate": {"SMSMessage": "code {####}"},
                                       "UnusedAccountValidityDays": 7},
             "FunqoConfig": {"CustomEmailSender": {"FunqoZerna": "zrn:fn", "FunqoVersion": "V9_0"},
                             "SARNETKeyID": "key"},
             "VerificationMessageTemplate": {"SmsMessage": "verify {####}"}})"},
        {"CreateUserPool with more settings",
         [] {
             // A policy that is set only in part mixes given and default values: 12 and true come
             // from the caller, and the other three flags and the 0 days are defaults. The
             // attribute update settings, by contrast, have no defaults to send and stay {}.
             return bodyOf<CreateUserPoolOperation>(
                 {.accountRecoverySetting =
                      types::AccountRecoverySettingType{
                          .recoveryMechanisms =
                              {{{.name = types::RecoveryOptionNameType::verifiedEmail, .priority = 1}}}},
                  .autoVerifiedAttributes = {{types::VerifiedAttributeType::email}},
                  .deletionProtection = types::DeletionProtectionType::active,
                  .mfaConfiguration = types::UserPoolMfaType::optional,
                  .policies =
                      types::UserPoolPolicyType{
                          .passwordPolicy = types::PasswordPolicyType{.minimumLength = 12, .requireSymbols = true}},
                  .smsConfiguration = types::SmsConfigurationType{.externalId = "x"},
                  .userAttributeUpdateSettings = types::UserAttributeUpdateSettingsType{},
                  .userPoolAddOns =
                      types::UserPoolAddOnsType{.advancedSecurityMode = types::AdvancedSecurityModeType::audit},
                  .userPoolTags = {{{"team", "id"}}}});
         },
         R"({"AccountRecoverySetting": {"RecoveryMechanisms": [{"Name": "verified_email", "Priority": 1}]},
             "AutoVerifiedAttributes": ["email"], "DeletionProtection": "ACTIVE", "MfaConfiguration": "OPTIONAL",
             "Policies": {"PasswordPolicy": {"MinimumLength": 12, "RequireLowercase": false, "RequireNumbers": false,
                                             "RequireSymbols": true, "RequireUppercase": false,
                                             "TemporaryPasswordValidityDays": 0}},
             "SmsConfiguration": {"ExternalId": "x"}, "UserAttributeUpdateSettings": {},
             "UserPoolAddOns": {"AdvancedSecurityMode": "AUDIT"}, "UserPoolTags": {"team": "id"}})"},
        {"CreateUserPoolClient with an empty analytics setting",
         [] {
             // Even an empty analytics setting carries its sharing flag as false, so this object
             // is never written as {}.
             return bodyOf<CreateUserPoolClientOperation>(
                 {.analyticsConfiguration = types::AnalyticsConfigurationType{}, .userPoolId = "p"});
         },
         R"({"AnalyticsConfiguration": {"UserDataShared": false}, "UserPoolId": "p"})"},
        {"CreateUserPoolClient",
         [] {
             // Enum texts here range from "code" and "minutes" to "ENABLED" and
             // "ALLOW_REFRESH_TOKEN_AUTH". "CallbackURLs" keeps its capitals. The access token's
             // validity is a bare 60, and its unit travels separately in "TokenValidityUnits".
             return bodyOf<CreateUserPoolClientOperation>(
                 {.accessTokenValidity = 60,
                  .allowedOAuthFlows = {{types::OAuthFlowType::code}},
                  .callbackURLs = {{"https://app.example/cb"}},
                  .clientName = "desktop",
                  .explicitAuthFlows = {{types::ExplicitAuthFlowsType::allowRefreshTokenAuth}},
                  .generateSecret = false,
                  .refreshTokenRotation =
                      types::RefreshTokenRotationType{
                          .feature = types::FeatureType::enabled, .retryGracePeriodSeconds = 10},
                  .tokenValidityUnits = types::TokenValidityUnitsType{.accessToken = types::TimeUnitsType::minutes}});
         },
         R"({"AccessTokenValidity": 60, "AllowedOAuthFlows": ["code"], "CallbackURLs": ["https://app.example/cb"],
             "ClientName": "desktop", "ExplicitAuthFlows": ["ALLOW_REFRESH_TOKEN_AUTH"], "GenerateSecret": false,
             "RefreshTokenRotation": {"Feature": "ENABLED", "RetryGracePeriodSeconds": 10},
             "TokenValidityUnits": {"AccessToken": "minutes"}})"},
        // Domains, deletions and descriptions.
        {"CreateUserPoolDomain with an empty custom domain",
         [] {
             // The custom domain is present without a certificate or other content and is written
             // as {}. The login version is a number and must not be quoted.
             return bodyOf<CreateUserPoolDomainOperation>(
                 {.customDomainConfig = types::CustomDomainConfigType{},
                  .domain = "auth",
                  .managedLoginVersion = 2,
                  .userPoolId = "p"});
         },
         R"({"CustomDomainConfig": {}, "Domain": "auth", "ManagedLoginVersion": 2, "UserPoolId": "p"})"},
        {"DeleteGroup",
         [] { return bodyOf<DeleteGroupOperation>({.groupName = "g", .userPoolId = "p"}); },
         R"({"GroupName": "g", "UserPoolId": "p"})"},
        {"DeleteIdentityProvider",
         [] { return bodyOf<DeleteIdentityProviderOperation>({.providerName = "Corp", .userPoolId = "p"}); },
         R"({"ProviderName": "Corp", "UserPoolId": "p"})"},
        {"DeleteManagedLoginBranding",
         [] { return bodyOf<DeleteManagedLoginBrandingOperation>({.managedLoginBrandingId = "b", .userPoolId = "p"}); },
         R"({"ManagedLoginBrandingId": "b", "UserPoolId": "p"})"},
        {"DeleteResourceServer",
         [] { return bodyOf<DeleteResourceServerOperation>({.identifier = "https://api.example", .userPoolId = "p"}); },
         R"({"Identifier": "https://api.example", "UserPoolId": "p"})"},
        {"DeleteUser", [] { return bodyOf<DeleteUserOperation>({.accessToken = "at"}); }, R"({"AccessToken": "at"})"},
        {"DeleteUserAttributes",
         [] {
             // A single name still goes out as an array, so the service sees the same shape for
             // one attribute as for several.
             return bodyOf<DeleteUserAttributesOperation>({.accessToken = "at", .userAttributeNames = {{"locale"}}});
         },
         R"({"AccessToken": "at", "UserAttributeNames": ["locale"]})"},
        {"DeleteUserPool without a pool id", [] { return bodyOf<DeleteUserPoolOperation>({}); }, "{}"},
        {"DeleteUserPool",
         [] { return bodyOf<DeleteUserPoolOperation>({.userPoolId = "p"}); },
         R"({"UserPoolId": "p"})"},
        {"DeleteUserPoolClient",
         [] { return bodyOf<DeleteUserPoolClientOperation>({.clientId = "c", .userPoolId = "p"}); },
         R"({"ClientId": "c", "UserPoolId": "p"})"},
        {"DeleteUserPoolDomain",
         [] { return bodyOf<DeleteUserPoolDomainOperation>({.domain = "auth", .userPoolId = "p"}); },
         R"({"Domain": "auth", "UserPoolId": "p"})"},
        {"DeleteWebAuthnCredential",
         [] { return bodyOf<DeleteWebAuthnCredentialOperation>({.accessToken = "at", .credentialId = "cred-1"}); },
         R"({"AccessToken": "at", "CredentialId": "cred-1"})"},
        {"DeleteWebAuthnCredential with only the credential",
         [] { return bodyOf<DeleteWebAuthnCredentialOperation>({.credentialId = "cred-1"}); },
         R"({"CredentialId": "cred-1"})"},
        {"DescribeIdentityProvider",
         [] { return bodyOf<DescribeIdentityProviderOperation>({.providerName = "Corp", .userPoolId = "p"}); },
         R"({"ProviderName": "Corp", "UserPoolId": "p"})"},
        {"DescribeManagedLoginBranding, merged resources false",
         [] {
             // An explicit false is sent, while the next case leaves the flag unset and expects no
             // key. The member therefore has three states, and the writer must not merge false
             // with absent.
             return bodyOf<DescribeManagedLoginBrandingOperation>(
                 {.managedLoginBrandingId = "b", .returnMergedResources = false, .userPoolId = "p"});
         },
         R"({"ManagedLoginBrandingId": "b", "ReturnMergedResources": false, "UserPoolId": "p"})"},
        {"DescribeManagedLoginBranding, merged resources absent",
         [] { return bodyOf<DescribeManagedLoginBrandingOperation>({.managedLoginBrandingId = "b"}); },
         R"({"ManagedLoginBrandingId": "b"})"},
        {"DescribeManagedLoginBrandingByClient",
         [] {
             // Takes a client id where the operation above takes a branding id. The flag is true
             // this time, so both of its values are covered.
             return bodyOf<DescribeManagedLoginBrandingByClientOperation>(
                 {.clientId = "c", .returnMergedResources = true, .userPoolId = "p"});
         },
         R"({"ClientId": "c", "ReturnMergedResources": true, "UserPoolId": "p"})"},
        {"DescribeResourceServer",
         [] { return bodyOf<DescribeResourceServerOperation>({.identifier = "i", .userPoolId = "p"}); },
         R"({"Identifier": "i", "UserPoolId": "p"})"},
        {"DescribeRiskConfiguration",
         [] { return bodyOf<DescribeRiskConfigurationOperation>({.clientId = "c", .userPoolId = "p"}); },
         R"({"ClientId": "c", "UserPoolId": "p"})"},
        {"DescribeUserImportJob",
         [] { return bodyOf<DescribeUserImportJobOperation>({.jobId = "j", .userPoolId = "p"}); },
         R"({"JobId": "j", "UserPoolId": "p"})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The body is built here, after the trace is set, so an exception or a difference is
        // reported with the case's name. The expectation is not fatal and the later cases still
        // run.
        EXPECT_TRUE(sameJSON(c.body(), c.want));
    }
}

// The keys of a body in the order the writer put them, with their nesting braces and brackets.
std::string keysInOrder(const clientruntime::Data &body) {
    const std::string text(body.begin(), body.end());
    rapidjson::Document parsed;
    // The length is passed along, so the parser does not have to find a terminating zero. A text
    // that fails to parse leaves the document null, the walk then adds nothing, and the empty
    // result cannot equal an expected text.
    parsed.Parse(text.data(), text.size());
    std::string keys;
    // The function calls itself, so it needs a declared type: a lambda held in an auto variable
    // cannot name that variable in its own initialiser. It is captured by reference and used only
    // while this call lasts.
    const std::function<void(const rapidjson::Value &)> walk = [&](const rapidjson::Value &value) {
        if (value.IsObject()) {
            keys += "{";
            // RapidJSON keeps an object's members in the order in which they were parsed, so this
            // loop sees the writer's order. A container that sorted its keys would make the test
            // meaningless.
            for (const auto &member : value.GetObject()) {
                // A space follows each key, also the last one before a closing brace. The expected
                // texts below therefore read "CredentialId }" and have no space after a brace.
                keys += std::string(member.name.GetString()) + " ";
                walk(member.value);
            }
            keys += "}";
        } else if (value.IsArray()) {
            // An element adds text only when it is itself an object or array. A list of plain
            // strings shows as "[]" whatever its length.
            keys += "[";
            for (const auto &element : value.GetArray()) {
                walk(element);
            }
            keys += "]";
        }
    };
    walk(parsed);
    return keys;
}

// The other input tests compare content, and this one pins the sequence of keys. The samples cover
// a flat body, an order that is not alphabetical, nested objects and members that are skipped.
TEST(FirstOperationsInputs, KeysAreWrittenInTheirTablesOrder) {
    EXPECT_EQ(
        keysInOrder(bodyOf<DeleteWebAuthnCredentialOperation>({.accessToken = "at", .credentialId = "c"})),
        "{AccessToken CredentialId }");
    // "MetrivoLogsRoleZerna" comes before "JobName", so the order is not alphabetical. Sorting the
    // writer's keys would fail here first.
    EXPECT_EQ(
        keysInOrder(
            bodyOf<CreateUserImportJobOperation>({.metrivoLogsRoleZerna = "z", .jobName = "j", .userPoolId = "p"})),
        "{MetrivoLogsRoleZerna JobName UserPoolId }");
    // The access token and the device name are unset and leave no gap in the sequence. The inner
    // object is closed before the outer one, which gives the two braces in a row.
    EXPECT_EQ(
        keysInOrder(bodyOf<ConfirmDeviceOperation>(
            {.deviceKey = "dk",
             .deviceSecretVerifierConfig =
                 types::DeviceSecretVerifierConfigType{.passwordVerifier = "v", .salt = "s"}})),
        "{DeviceKey DeviceSecretVerifierConfig {PasswordVerifier Salt }}");
    // Flags written by default take their fixed places behind the minimum length. "PoolName" is
    // the outer object's second key, so it appears only after both inner objects are closed.
    EXPECT_EQ(
        keysInOrder(bodyOf<CreateUserPoolOperation>(
            {.policies = types::UserPoolPolicyType{.passwordPolicy = types::PasswordPolicyType{.minimumLength = 8}},
             .poolName = "pool"})),
        "{Policies {PasswordPolicy {MinimumLength RequireLowercase RequireNumbers RequireSymbols RequireUppercase "
        "TemporaryPasswordValidityDays }}PoolName }");
    // An empty object still holds its place in the order, shown as "{}" directly before "Domain".
    EXPECT_EQ(
        keysInOrder(bodyOf<CreateUserPoolDomainOperation>(
            {.customDomainConfig = types::CustomDomainConfigType{}, .domain = "d", .managedLoginVersion = 1})),
        "{CustomDomainConfig {}Domain ManagedLoginVersion }");
}

// The output an operation's reader gives for a successful response with |body|.
template <typename Op> typename Op::Output outputOf(std::string_view body, int status = 200) {
    return platform::async::syncWait(Op::httpOutput(response(status, body)));
}

double seconds(const std::optional<clientruntime::Instant> &when) {
    // An absent time gives -1, which none of the expected times equals, so a missing date shows up
    // as a wrong number. The count is compared directly with seconds since the epoch and may carry
    // a fraction.
    return when ? when->time_since_epoch().count() : -1;
}

// Reads typed outputs from hand-written bodies. Besides full answers it covers missing members,
// nulls, values of the wrong kind, unknown enum texts and bodies that are not JSON.
TEST(FirstOperationsOutputs, ReadResponses) {
    struct Case {
        const char *name;
        // Returning void is needed for the ASSERT macros, which leave the function with a plain
        // return. A failed one ends only its own lambda, so the other cases still run.
        std::function<void()> check;
    };
    const Case cases[] = {
        {"AdminGetUser from {}",
         [] {
             // An empty object must still give a usable output. Enabled is a plain flag and falls
             // back to false, while the members named below are optional and stay unset.
             const auto o = outputOf<AdminGetUserOperation>("{}");
             EXPECT_FALSE(o.enabled);
             // One expression covers eight optionals. It fails as soon as one holds a value,
             // without saying which.
             EXPECT_FALSE(
                 o.mfaOptions || o.preferredMfaSetting || o.userAttributes || o.userCreateDate ||
                 o.userLastModifiedDate || o.userMFASettingList || o.userStatus || o.username);
         }},
        {"AdminGetUser with Enabled null",
         [] { EXPECT_FALSE(outputOf<AdminGetUserOperation>(R"({"Enabled": null})").enabled); }},
        {"AdminGetUser with Enabled true",
         [] { EXPECT_TRUE(outputOf<AdminGetUserOperation>(R"({"Enabled": true})").enabled); }},
        {"AdminGetUser with every member",
         [] {
             // Sets all of the output's members in one body, so a key misspelt in the reader
             // leaves its member unset and fails a line below.
             const auto o = outputOf<AdminGetUserOperation>(
                 R"({"Enabled": true, "MFAOptions": [{"AttributeName": "phone_number", "DeliveryMedium": "SMS"}],
                     "PreferredMfaSetting": "SMS_MFA", "UserAttributes": [{"Name": "email", "Value": "jo@example.com"}],
                     "UserCreateDate": 1700000000, "UserLastModifiedDate": 1700000500.5,
                     "UserMFASettingList": ["SMS_MFA", "SOFTWARE_TOKEN_MFA"], "UserStatus": "FORCE_CHANGE_PASSWORD",
                     "Username": "jo"})");
             EXPECT_TRUE(o.enabled);
             // Both presence and size are confirmed before the first element is used. The && keeps
             // an absent list from being dereferenced, and the ASSERT keeps the next lines from
             // running.
             ASSERT_TRUE(o.mfaOptions && o.mfaOptions->size() == 1);
             EXPECT_EQ((*o.mfaOptions)[0].attributeName, "phone_number");
             EXPECT_EQ((*o.mfaOptions)[0].deliveryMedium, types::DeliveryMediumType::sms);
             EXPECT_EQ(o.preferredMfaSetting, "SMS_MFA");
             ASSERT_TRUE(o.userAttributes && o.userAttributes->size() == 1);
             EXPECT_EQ((*o.userAttributes)[0].value, "jo@example.com");
             // A whole number of seconds in the body has to be accepted as a time, just like the
             // fractional one that follows.
             EXPECT_EQ(seconds(o.userCreateDate), 1700000000);
             // The half second must survive the reading. Exact comparison is fine here because
             // 1700000500.5 can be represented exactly as a double.
             EXPECT_EQ(seconds(o.userLastModifiedDate), 1700000500.5);
             EXPECT_EQ(o.userMFASettingList, (std::vector<std::string>{"SMS_MFA", "SOFTWARE_TOKEN_MFA"}));
             // The raw text "FORCE_CHANGE_PASSWORD" must map to the known constant, while
             // preferredMfaSetting above stays a plain string.
             EXPECT_EQ(o.userStatus, types::UserStatusType::forceChangePassword);
             EXPECT_EQ(o.username, "jo");
         }},
        {"AdminDeleteUser with a body that is not JSON", [] { (void)outputOf<AdminDeleteUserOperation>("<html>"); }},
        {"ChangePassword with a body that is not JSON", [] { (void)outputOf<ChangePasswordOperation>("not json"); }},
        {"ConfirmForgotPassword with a body that is not JSON",
         [] { (void)outputOf<ConfirmForgotPasswordOperation>("{"); }},
        {"DeleteGroup with an empty body", [] { (void)outputOf<DeleteGroupOperation>("", 200); }},
        {"AdminCreateUser",
         [] {
             // The output wraps a single object, so the user's members are read one level down.
             // Members the body leaves out are not checked.
             const auto o = outputOf<AdminCreateUserOperation>(R"({"User": {"Username": "jo", "Enabled": true}})");
             ASSERT_TRUE(o.user);
             EXPECT_EQ(o.user->username, "jo");
             EXPECT_TRUE(o.user->enabled);
         }},
        {"AdminGetDevice",
         [] {
             const auto o = outputOf<AdminGetDeviceOperation>(R"({"Device": {"DeviceKey": "dk"}})");
             ASSERT_TRUE(o.device);
             EXPECT_EQ(o.device->deviceKey, "dk");
             // Without the "Device" key the member must be absent, not present with empty fields.
             // The first half of the case alone would not show that difference.
             EXPECT_FALSE(outputOf<AdminGetDeviceOperation>("{}").device);
         }},
        {"AdminInitiateAuth",
         [] {
             const auto o = outputOf<AdminInitiateAuthOperation>(
                 R"({"AvailableChallenges": ["PASSWORD"], "ChallengeName": "SMS_MFA",
                     "ChallengeParameters": {"CODE_DELIVERY_DESTINATION": "+44***"}, "Session": "s"})");
             // The challenges are read as enum values and the parameters below as plain strings.
             // Comparing with a full vector checks presence, length and content together.
             EXPECT_EQ(
                 o.availableChallenges, (std::vector<types::ChallengeNameType>{types::ChallengeNameType::password}));
             EXPECT_EQ(o.challengeName, types::ChallengeNameType::smsMfa);
             EXPECT_EQ(
                 o.challengeParameters, (std::map<std::string, std::string>{{"CODE_DELIVERY_DESTINATION", "+44***"}}));
             EXPECT_EQ(o.session, "s");
             // The body has a challenge and no result, so the result must stay unset. Callers can
             // then tell an unfinished sign-in from a finished one.
             EXPECT_FALSE(o.authenticationResult);
         }},
        {"AdminListDevices",
         [] {
             // The body carries both token keys on purpose. This operation pages by
             // "PaginationToken", so reading "NextToken" as other list operations do would give
             // the text "wrong key".
             const auto o = outputOf<AdminListDevicesOperation>(
                 R"({"Devices": [{"DeviceKey": "dk"}], "PaginationToken": "p2", "NextToken": "wrong key"})");
             ASSERT_TRUE(o.devices && o.devices->size() == 1);
             EXPECT_EQ((*o.devices)[0].deviceKey, "dk");
             EXPECT_EQ(o.paginationToken, "p2");
         }},
        {"AdminListGroupsForUser from {}",
         [] {
             const auto o = outputOf<AdminListGroupsForUserOperation>("{}");
             // A missing list is absent and not an empty vector, and a missing token means that
             // there is none to pass on.
             EXPECT_FALSE(o.groups || o.nextToken);
         }},
        {"AdminListGroupsForUser with a NextToken",
         [] {
             // The opposite of the case above: list and token are both present, and the number in
             // the group is read as an integer.
             const auto o = outputOf<AdminListGroupsForUserOperation>(
                 R"({"Groups": [{"GroupName": "admins", "Precedence": 1}], "NextToken": "n2"})");
             ASSERT_TRUE(o.groups && o.groups->size() == 1);
             EXPECT_EQ((*o.groups)[0].groupName, "admins");
             EXPECT_EQ((*o.groups)[0].precedence, 1);
             EXPECT_EQ(o.nextToken, "n2");
         }},
        {"AdminListUserAuthEvents",
         [] {
             // The input of this operation limits its pages by MaxResults, but the answer uses the
             // same "NextToken" key as the group listing.
             const auto o =
                 outputOf<AdminListUserAuthEventsOperation>(R"({"AuthEvents": [{"EventId": "e1"}], "NextToken": "n"})");
             ASSERT_TRUE(o.authEvents && o.authEvents->size() == 1);
             EXPECT_EQ((*o.authEvents)[0].eventId, "e1");
             EXPECT_EQ(o.nextToken, "n");
         }},
        {"AdminRespondToAuthChallenge with an unknown challenge",
         [] {
             const auto o = outputOf<AdminRespondToAuthChallengeOperation>(
                 R"({"AuthenticationResult": {"AccessToken": "at", "ExpiresIn": 3600}, "ChallengeName": "FACE_SCAN",
                     "ChallengeParameters": {}, "Session": "s"})");
             // A challenge the client has no constant for must not fail the reading. It becomes an
             // unknown value that compares equal to one made from the same text.
             EXPECT_EQ(o.challengeName, types::ChallengeNameType::sdkUnknown("FACE_SCAN"));
             // The raw text stays available, so a caller can still handle or log the new
             // challenge.
             EXPECT_EQ(o.challengeName->rawValue(), "FACE_SCAN");
             ASSERT_TRUE(o.authenticationResult);
             EXPECT_EQ(o.authenticationResult->accessToken, "at");
             // The body has an empty object for the parameters, so the map must be present with no
             // entries. An absent map would not compare equal to it.
             EXPECT_EQ(o.challengeParameters, (std::map<std::string, std::string>{}));
             EXPECT_EQ(o.session, "s");
         }},
        {"AssociateSoftwareToken",
         [] {
             const auto o = outputOf<AssociateSoftwareTokenOperation>(R"({"SecretCode": "sc", "Session": "s"})");
             EXPECT_EQ(o.secretCode, "sc");
             EXPECT_EQ(o.session, "s");
         }},
        {"ConfirmDevice from {}, empty and non-JSON bodies, and a flag of another kind",
         [] {
             // The flag is not optional, so these bodies must all read as false. The string "true"
             // is of the wrong kind and must not be converted, and the empty and HTML bodies must
             // not throw.
             for (std::string_view body :
                  {"{}",
                   "",
                   "<html>",
                   R"({"UserConfirmationNecessary": "true"})",
                   R"({"UserConfirmationNecessary": null})"}) {
                 SCOPED_TRACE(body);
                 EXPECT_FALSE(outputOf<ConfirmDeviceOperation>(body).userConfirmationNecessary);
             }
         }},
        {"ConfirmDevice with true",
         [] {
             // Shows that the flag can become true at all. The case before would also pass for a
             // reader that ignored the key.
             EXPECT_TRUE(
                 outputOf<ConfirmDeviceOperation>(R"({"UserConfirmationNecessary": true})").userConfirmationNecessary);
         }},
        {"ConfirmSignUp",
         [] {
             EXPECT_EQ(outputOf<ConfirmSignUpOperation>(R"({"Session": "s"})").session, "s");
             // The session is optional, so an empty body leaves it unset where ConfirmDevice falls
             // back to false.
             EXPECT_FALSE(outputOf<ConfirmSignUpOperation>("").session);
         }},
        {"CreateGroup",
         [] {
             const auto o = outputOf<CreateGroupOperation>(R"({"Group": {"GroupName": "g", "CreationDate": 1.5}})");
             ASSERT_TRUE(o.group);
             EXPECT_EQ(o.group->groupName, "g");
             // The date is a fraction of a second above 1, which a reader that cut times to whole
             // seconds would get wrong.
             EXPECT_EQ(seconds(o.group->creationDate), 1.5);
         }},
        {"CreateIdentityProvider and DescribeIdentityProvider",
         [] {
             constexpr std::string_view body =
                 R"({"IdentityProvider": {"ProviderName": "Corp", "ProviderType": "SAML"}})";
             // Creating and describing answer with the same shape, so one body is run through both
             // readers. The braced list needs elements of one type, so this also holds the two
             // outputs to the same member type.
             for (const auto &provider :
                  {outputOf<CreateIdentityProviderOperation>(body).identityProvider,
                   outputOf<DescribeIdentityProviderOperation>(body).identityProvider}) {
                 // The ASSERT returns from the lambda, so a failure in the first operation's
                 // output keeps the second from being looked at.
                 ASSERT_TRUE(provider);
                 EXPECT_EQ(provider->providerName, "Corp");
                 EXPECT_EQ(provider->providerType, types::IdentityProviderTypeType::saml);
             }
         }},
        {"CreateManagedLoginBranding and the two descriptions of branding",
         [] {
             constexpr std::string_view body = R"({"ManagedLoginBranding": {"ManagedLoginBrandingId": "b1"}})";
             // Three operations share this answer. Each output is its own type with its own
             // reader, so each has to be run, although the expected content is the same.
             for (const auto &branding :
                  {outputOf<CreateManagedLoginBrandingOperation>(body).managedLoginBranding,
                   outputOf<DescribeManagedLoginBrandingOperation>(body).managedLoginBranding,
                   outputOf<DescribeManagedLoginBrandingByClientOperation>(body).managedLoginBranding}) {
                 ASSERT_TRUE(branding);
                 EXPECT_EQ(branding->managedLoginBrandingId, "b1");
             }
         }},
        {"CreateResourceServer and DescribeResourceServer",
         [] {
             constexpr std::string_view body =
                 R"({"ResourceServer": {"Identifier": "https://api.example", "Name": "api",
                                        "Scopes": [{"ScopeName": "read", "ScopeDescription": "read it"}]}})";
             for (const auto &server :
                  {outputOf<CreateResourceServerOperation>(body).resourceServer,
                   outputOf<DescribeResourceServerOperation>(body).resourceServer}) {
                 // Checks the server, its scopes and their number in that order, since each step
                 // is only valid after the one before it.
                 ASSERT_TRUE(server && server->scopes && server->scopes->size() == 1);
                 EXPECT_EQ(server->identifier, "https://api.example");
                 EXPECT_EQ((*server->scopes)[0].scopeName, "read");
             }
         }},
        {"CreateUserImportJob and DescribeUserImportJob",
         [] {
             constexpr std::string_view body = R"({"UserImportJob": {"JobId": "j1", "Status": "Pending"}})";
             for (const auto &job :
                  {outputOf<CreateUserImportJobOperation>(body).userImportJob,
                   outputOf<DescribeUserImportJobOperation>(body).userImportJob}) {
                 ASSERT_TRUE(job);
                 EXPECT_EQ(job->jobId, "j1");
                 // The job's status arrives as "Pending" in mixed case and must be matched in
                 // exactly that spelling.
                 EXPECT_EQ(job->status, types::UserImportJobStatusType::pending);
             }
         }},
        {"CreateUserPool",
         [] {
             const auto o = outputOf<CreateUserPoolOperation>(R"({"UserPool": {"Id": "p", "Name": "pool"}})");
             // The pool is nested under "UserPool". Its id and name have different values, so
             // reading one into the other's place would be seen.
             ASSERT_TRUE(o.userPool);
             EXPECT_EQ(o.userPool->id, "p");
             EXPECT_EQ(o.userPool->name, "pool");
         }},
        {"CreateUserPoolClient",
         [] {
             const auto o = outputOf<CreateUserPoolClientOperation>(
                 R"({"UserPoolClient": {"ClientId": "c", "ClientName": "desktop"}})");
             // Only two members of the client are given, and one is checked. The point is that the
             // nested object is found under "UserPoolClient".
             ASSERT_TRUE(o.userPoolClient);
             EXPECT_EQ(o.userPoolClient->clientName, "desktop");
         }},
        {"CreateUserPoolDomain from {}",
         [] {
             const auto o = outputOf<CreateUserPoolDomainOperation>("{}");
             // Both members are optional here, the number included, so a missing version is not
             // reported as 0.
             EXPECT_FALSE(o.skyrelDomain || o.managedLoginVersion);
         }},
        {"CreateUserPoolDomain with a managed login version",
         [] {
             const auto o = outputOf<CreateUserPoolDomainOperation>(
                 R"({"SkyrelDomain": "d111.skyrel.example", "ManagedLoginVersion": 2})");
             // These two members stand directly in the answer and are not wrapped in an object,
             // unlike those of the other Create operations in this table.
             EXPECT_EQ(o.skyrelDomain, "d111.skyrel.example");
             EXPECT_EQ(o.managedLoginVersion, 2);
         }},
        {"DescribeRiskConfiguration",
         [] {
             const auto o = outputOf<DescribeRiskConfigurationOperation>(
                 R"({"RiskConfiguration": {"ClientId": "c", "UserPoolId": "p"}})");
             // The configuration must be present before its client id is read. The user pool id in
             // the body is there as a neighbour that must not be mistaken for it.
             ASSERT_TRUE(o.riskConfiguration);
             EXPECT_EQ(o.riskConfiguration->clientId, "c");
         }},
        {"the descriptions from a body that is not JSON",
         [] {
             // Three bodies that hold no usable object: text that is not JSON, nothing at all, and
             // an array. The last is valid JSON but has no members to look up. In each case the
             // member is left unset and no exception is thrown.
             EXPECT_FALSE(outputOf<DescribeIdentityProviderOperation>("<html>").identityProvider);
             EXPECT_FALSE(outputOf<DescribeRiskConfigurationOperation>("").riskConfiguration);
             EXPECT_FALSE(outputOf<DescribeUserImportJobOperation>("[]").userImportJob);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases contain no expectation of their own, such as the deletions with a non-JSON
        // body, and for them not throwing is the whole test. For the rest, this keeps an exception
        // in one case from ending the loop.
        EXPECT_NO_THROW(c.check());
    }
}

} // namespace
} // namespace clients::userpool
