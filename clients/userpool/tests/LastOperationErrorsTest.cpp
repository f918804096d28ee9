// The error dispatchers of the operations from DescribeUserPool to ListUsersInGroup and from ListWebAuthnCredentials
// to VerifyUserAttribute: each listed code gives its own error, every other code of the client and a code in another
// letter case the unknown service error.
#include "clients/userpool/Errors.h"
#include "clients/userpool/Operations.h"

#include "support/Bodies.h"

#include "clientruntime/ModeledError.h"
#include "sdkruntime/TazuServiceError.h"
#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace clients::userpool::lasterrors {
namespace {

using Dispatch = std::function<std::exception_ptr(std::shared_ptr<clientruntime::HTTPResponse>)>;

// Builds a map from operation name to error dispatcher by deducing the pack Op from the tuple type
// behind the pointer. The pointer carries only that type and is never dereferenced, so a null one
// is enough and no tuple has to be built. The transparent comparator std::less<> lets dispatch
// look up a string_view key without first making a std::string.
template <typename... Op> std::map<std::string, Dispatch, std::less<>> dispatchersOf(std::tuple<Op...> *) {
    // The pack expansion after the closing brace makes one map entry for each operation in the
    // tuple, so an operation added to the type list gets its entry here without an edit. Each
    // lambda is a separate type, and Dispatch wraps them all in a common one. The map keeps one
    // entry per key, so names have to be distinct for each operation to stay reachable.
    return {{std::string(Op::name), [](std::shared_ptr<clientruntime::HTTPResponse> response) {
                 // syncWait runs the operation's asynchronous handler to its end on the calling
                 // thread, so the tests can stay plain sequential code. The lambda takes the
                 // response by value and moves its own shared_ptr on. The error comes back as an
                 // exception_ptr, held as a value and not thrown at this point.
                 return platform::async::syncWait(Op::httpError(std::move(response)));
             }}...};
}

// What a dispatcher gave: the type name of a modeled error, or of the unknown service error.
struct Given {
    // Starts as false and is set only in the ModeledError handler of dispatch. An unknown service
    // error, a failed lookup and an unexpected exception therefore all leave it false; the last
    // two also record a test failure, so they can't pass for an unknown error.
    bool modeled = false;
    std::string typeName;
    // Holds the text from the response body, or an empty string when the error has no message. As
    // the body always says "seen", a missing message shows up as a mismatch where a test compares
    // it.
    std::string message;
};

// Sends one made-up error response through the named operation's dispatcher and sorts the
// resulting exception into a Given. Both tests go through here. The operation name has to match a
// map key exactly, letter case included. A caller gets an empty Given after a recorded failure, so
// its own expectations may report further mismatches for the same cause.
Given dispatch(std::string_view operation, std::string_view code) {
    // Built on the first call and kept for the rest of the run, since the first test alone calls
    // dispatch 2520 times: 56 rows with 45 codes each. The map covers the whole operation list,
    // not just the rows of listed(), which is why the second test can also ask for InitiateAuth.
    static const auto dispatchers = dispatchersOf(static_cast<OstrelIdentityProviderOperations *>(nullptr));
    const auto found = dispatchers.find(operation);
    if (found == dispatchers.end()) {
        // Records the failure and lets the test go on, so one misspelled operation name doesn't
        // hide the results of the other rows. Returning here also keeps the end iterator from
        // being dereferenced below.
        ADD_FAILURE() << "no operation " << operation;
        return {};
    }
    // The code goes into the JSON text as it is, without escaping, so it must not contain quotes,
    // backslashes or control characters. For ForbiddenException the body reads {"__type":
    // "ForbiddenException", "Message": "seen"}. The explicit std::string is needed because a
    // string literal and a string_view can't be joined with + here.
    const std::string body = R"({"__type": ")" + std::string(code) + R"(", "Message": "seen"})";
    // The status is 400 for every code, so the code in the body is the only thing that differs
    // between two calls for the same operation. A difference in the outcome then comes from the
    // code and not from the status.
    const std::exception_ptr error = found->second(testing::response(400, body));
    Given given;
    try {
        // Throwing the stored error again is the way to reach its dynamic type, as an
        // exception_ptr can't be inspected directly. The pointer must not be null, because
        // rethrowing a null one is undefined behavior. Handlers are tried from top to bottom: the
        // unknown error first, then modeled errors, and std::exception last, since placed earlier
        // it would take any error derived from it.
        std::rethrow_exception(error);
    } catch (const sdkruntime::UnknownTazuHTTPServiceError &unknown) {
        // modeled keeps its false here, which is how callers tell this outcome from a modeled
        // error. The type name is optional on this error, and an absent one becomes an empty
        // string that fails the comparison with the code sent.
        given.typeName = unknown.typeName().value_or("");
        given.message = unknown.message().value_or("");
    } catch (const clientruntime::ModeledError &modeled) {
        given.modeled = true;
        given.typeName = modeled.properties().typeName;
        // The message is read through TazuServiceError, so a modeled error must also be of that
        // type. The cast is to a reference and throws std::bad_cast if it isn't; the handlers
        // beside this one don't catch that, so it leaves dispatch and ends the test instead of
        // giving an empty message.
        given.message = dynamic_cast<const sdkruntime::TazuServiceError &>(modeled).message().value_or("");
    } catch (const std::exception &other) {
        // Reached by a standard exception that is neither of the two expected kinds. The failure
        // is recorded with the operation and the exception's text, and the Given is returned with
        // its default values.
        ADD_FAILURE() << operation << " gave " << other.what();
    }
    return given;
}

// One row of the expectation table: an operation and the complete list of codes it must turn into
// modeled errors. Complete matters, because the first test takes a code's absence from the list as
// a demand for the unknown service error.
struct Listed {
    const char *operation;
    // The views point into string literals, which live for the whole program, so nothing here owns
    // text. A view of a temporary string would dangle. The list must hold at least one code,
    // because the first test reads its front element.
    std::vector<std::string_view> codes;
};

// Gives the expectation table, built once on first use and then shared by reference. The order of
// rows has no effect on the result. Within a row only the first code has a special part, as the
// one that is also tried in lower case. Adding or removing a row means changing the expected row
// count in the first test, and a changed code list changes what all the other rows are checked
// against.
const std::vector<Listed> &listed() {
    static const std::vector<Listed> rows = {
        {"DescribeUserPool",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException",
          "UserPoolTaggingException"}},
        {"DescribeUserPoolClient",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"DescribeUserPoolDomain",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException"}},
        {"ForgetDevice",
         {"ForbiddenException",
          "InternalErrorException",
          "InvalidParameterException",
          "InvalidUserPoolConfigurationException",
          "NotAuthorizedException",
          "PasswordResetRequiredException",
          "ResourceNotFoundException",
          "TooManyRequestsException",
          "UserNotConfirmedException",
          "UserNotFoundException"}},
        {"ForgotPassword",
         {"CodeDeliveryFailureException",
          "ForbiddenException",
          "InternalErrorException",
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
        {"GetCSVHeader",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"GetDevice",
         {"ForbiddenException",
          "InternalErrorException",
          "InvalidParameterException",
          "InvalidUserPoolConfigurationException",
          "NotAuthorizedException",
          "PasswordResetRequiredException",
          "ResourceNotFoundException",
          "TooManyRequestsException",
          "UserNotConfirmedException",
          "UserNotFoundException"}},
        {"GetGroup",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"GetIdentityProviderByIdentifier",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"GetLogDeliveryConfiguration",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"GetSigningCertificate", {"InternalErrorException", "InvalidParameterException", "ResourceNotFoundException"}},
        {"GetTokensFromRefreshToken",
         {"ForbiddenException",
          "InternalErrorException",
          "InvalidFunqoResponseException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "RefreshTokenReuseException",
          "ResourceNotFoundException",
          "TooManyRequestsException",
          "UnexpectedFunqoException",
          "UserFunqoValidationException",
          "UserNotFoundException"}},
        {"GetUICustomization",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"GetUser",
         {"ForbiddenException",
          "InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "PasswordResetRequiredException",
          "ResourceNotFoundException",
          "TooManyRequestsException",
          "UserNotConfirmedException",
          "UserNotFoundException"}},
        {"GetUserAttributeVerificationCode",
         {"CodeDeliveryFailureException",
          "ForbiddenException",
          "InternalErrorException",
          "InvalidEmailRoleAccessPolicyException",
          "InvalidFunqoResponseException",
          "InvalidParameterException",
          "InvalidSmsRoleAccessPolicyException",
          "InvalidSmsRoleTrustRelationshipException",
          "LimitExceededException",
          "NotAuthorizedException",
          "PasswordResetRequiredException",
          "ResourceNotFoundException",
          "TooManyRequestsException",
          "UnexpectedFunqoException",
          "UserFunqoValidationException",
          "UserNotConfirmedException",
          "UserNotFoundException"}},
        {"GetUserAuthFactors",
         {"ForbiddenException",
          "InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "PasswordResetRequiredException",
          "ResourceNotFoundException",
          "TooManyRequestsException",
          "UserNotConfirmedException",
          "UserNotFoundException"}},
        {"GetUserPoolMfaConfig",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"GlobalSignOut",
         {"ForbiddenException",
          "InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "PasswordResetRequiredException",
          "ResourceNotFoundException",
          "TooManyRequestsException",
          "UserNotConfirmedException"}},
        {"ListDevices",
         {"ForbiddenException",
          "InternalErrorException",
          "InvalidParameterException",
          "InvalidUserPoolConfigurationException",
          "NotAuthorizedException",
          "PasswordResetRequiredException",
          "ResourceNotFoundException",
          "TooManyRequestsException",
          "UserNotConfirmedException",
          "UserNotFoundException"}},
        {"ListGroups",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"ListIdentityProviders",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"ListResourceServers",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"ListTagsForResource",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"ListUserImportJobs",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"ListUserPoolClients",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"ListUserPools",
         {"InternalErrorException", "InvalidParameterException", "NotAuthorizedException", "TooManyRequestsException"}},
        {"ListUsers",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"ListUsersInGroup",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"ListWebAuthnCredentials",
         {"ForbiddenException", "InternalErrorException", "InvalidParameterException", "NotAuthorizedException"}},
        {"ResendConfirmationCode",
         {"CodeDeliveryFailureException",
          "ForbiddenException",
          "InternalErrorException",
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
        {"RespondToAuthChallenge",
         {"AliasExistsException",
          "CodeMismatchException",
          "ExpiredCodeException",
          "ForbiddenException",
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
        {"RevokeToken",
         {"ForbiddenException",
          "InternalErrorException",
          "InvalidParameterException",
          "TooManyRequestsException",
          "UnauthorizedException",
          "UnsupportedOperationException",
          "UnsupportedTokenTypeException"}},
        {"SetLogDeliveryConfiguration",
         {"FeatureUnavailableInTierException",
          "InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"SetRiskConfiguration",
         {"CodeDeliveryFailureException",
          "InternalErrorException",
          "InvalidEmailRoleAccessPolicyException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException",
          "UserPoolAddOnNotEnabledException"}},
        {"SetUICustomization",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"SetUserMFAPreference",
         {"ForbiddenException",
          "InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "PasswordResetRequiredException",
          "ResourceNotFoundException",
          "UserNotConfirmedException",
          "UserNotFoundException"}},
        {"SetUserPoolMfaConfig",
         {"ConcurrentModificationException",
          "FeatureUnavailableInTierException",
          "InternalErrorException",
          "InvalidParameterException",
          "InvalidSmsRoleAccessPolicyException",
          "InvalidSmsRoleTrustRelationshipException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"SetUserSettings",
         {"ForbiddenException",
          "InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "PasswordResetRequiredException",
          "ResourceNotFoundException",
          "UserNotConfirmedException",
          "UserNotFoundException"}},
        {"SignUp",
         {"CodeDeliveryFailureException",
          "ForbiddenException",
          "InternalErrorException",
          "InvalidEmailRoleAccessPolicyException",
          "InvalidFunqoResponseException",
          "InvalidParameterException",
          "InvalidPasswordException",
          "InvalidSmsRoleAccessPolicyException",
          "InvalidSmsRoleTrustRelationshipException",
          "LimitExceededException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException",
          "UnexpectedFunqoException",
          "UserFunqoValidationException",
          "UsernameExistsException"}},
        {"StartUserImportJob",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "PreconditionNotMetException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"StartWebAuthnRegistration",
         {"ForbiddenException",
          "InternalErrorException",
          "InvalidParameterException",
          "LimitExceededException",
          "NotAuthorizedException",
          "TooManyRequestsException",
          "WebAuthnConfigurationMissingException",
          "WebAuthnNotEnabledException"}},
        {"StopUserImportJob",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "PreconditionNotMetException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"TagResource",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"UntagResource",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"UpdateAuthEventFeedback",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException",
          "UserNotFoundException",
          "UserPoolAddOnNotEnabledException"}},
        {"UpdateDeviceStatus",
         {"ForbiddenException",
          "InternalErrorException",
          "InvalidParameterException",
          "InvalidUserPoolConfigurationException",
          "NotAuthorizedException",
          "PasswordResetRequiredException",
          "ResourceNotFoundException",
          "TooManyRequestsException",
          "UserNotConfirmedException",
          "UserNotFoundException"}},
        {"UpdateGroup",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"UpdateIdentityProvider",
         {"ConcurrentModificationException",
          "InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException",
          "UnsupportedIdentityProviderException"}},
        {"UpdateManagedLoginBranding",
         {"ConcurrentModificationException",
          "InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"UpdateResourceServer",
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"UpdateUserAttributes",
         {"AliasExistsException",
          "CodeDeliveryFailureException",
          "CodeMismatchException",
          "ExpiredCodeException",
          "ForbiddenException",
          "InternalErrorException",
          "InvalidEmailRoleAccessPolicyException",
          "InvalidFunqoResponseException",
          "InvalidParameterException",
          "InvalidSmsRoleAccessPolicyException",
          "InvalidSmsRoleTrustRelationshipException",
          "NotAuthorizedException",
          "PasswordResetRequiredException",
          "ResourceNotFoundException",
          "TooManyRequestsException",
          "UnexpectedFunqoException",
          "UserFunqoValidationException",
          "UserNotConfirmedException",
          "UserNotFoundException"}},
        {"UpdateUserPool",
         {"ConcurrentModificationException",
          "FeatureUnavailableInTierException",
          "InternalErrorException",
          "InvalidEmailRoleAccessPolicyException",
          "InvalidParameterException",
          "InvalidSmsRoleAccessPolicyException",
          "InvalidSmsRoleTrustRelationshipException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TierChangeNotAllowedException",
          "TooManyRequestsException",
          "UserImportInProgressException",
          "UserPoolTaggingException"}},
        {"UpdateUserPoolClient",
         {"ConcurrentModificationException",
          "FeatureUnavailableInTierException",
          "InternalErrorException",
          "InvalidOAuthFlowException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "ScopeDoesNotExistException",
          "TooManyRequestsException"}},
        {"UpdateUserPoolDomain",
         {"ConcurrentModificationException",
          "FeatureUnavailableInTierException",
          "InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"}},
        {"VerifySoftwareToken",
         {"CodeMismatchException",
          "EnableSoftwareTokenMFAException",
          "ForbiddenException",
          "InternalErrorException",
          "InvalidParameterException",
          "InvalidUserPoolConfigurationException",
          "NotAuthorizedException",
          "PasswordResetRequiredException",
          "ResourceNotFoundException",
          "SoftwareTokenMFANotFoundException",
          "TooManyRequestsException",
          "UserNotConfirmedException",
          "UserNotFoundException"}},
        {"VerifyUserAttribute",
         {"AliasExistsException",
          "CodeMismatchException",
          "ExpiredCodeException",
          "ForbiddenException",
          "InternalErrorException",
          "InvalidParameterException",
          "LimitExceededException",
          "NotAuthorizedException",
          "PasswordResetRequiredException",
          "ResourceNotFoundException",
          "TooManyRequestsException",
          "UserNotConfirmedException",
          "UserNotFoundException"}},
    };
    return rows;
}

// Tries every row against the union of all codes in the table, then against a lower-case code and
// an invented one. The table has 43 distinct codes, so GetSigningCertificate with its 3 listed
// codes gets 3 modeled checks and 40 unknown ones, while RespondToAuthChallenge with 23 gets 20
// unknown ones.
TEST(LastOperationErrors, EachListedCodeGivesItsErrorAndEveryOtherTheUnknownOne) {
    // The set drops the many repeats between rows, so an unlisted code is tried once per
    // operation. It is collected from the rows themselves: a new code in one row is at once tried
    // as an unlisted code against every row that lacks it. InternalErrorException and
    // InvalidParameterException stand in every row, so neither is ever tried as unlisted.
    std::set<std::string_view> everyCode;
    for (const Listed &row : listed()) {
        everyCode.insert(row.codes.begin(), row.codes.end());
    }
    // Pins the number of rows, so a row dropped by mistake can't quietly shrink the test. Being an
    // ASSERT, it leaves the test at once on a mismatch, before any dispatch is made. It has to be
    // changed together with the table.
    ASSERT_EQ(listed().size(), 56u);
    for (const Listed &row : listed()) {
        // Adds the operation to each failure message raised in this pass of the loop, including
        // those recorded inside dispatch. The expectations below print only the code or the
        // compared values, which would not tell one row from another.
        SCOPED_TRACE(row.operation);
        for (std::string_view code : row.codes) {
            const Given given = dispatch(row.operation, code);
            // All three checks are needed for a listed code. The type name alone would not do,
            // because an unknown error is expected to carry the code it was sent as well; only the
            // flag separates the two. The message check shows that the body's text also reaches
            // the modeled error.
            EXPECT_TRUE(given.modeled) << code;
            EXPECT_EQ(given.typeName, code);
            EXPECT_EQ(given.message, "seen");
        }
        for (std::string_view code : everyCode) {
            // Compares by content, as the elements are string views, and searches linearly, so a
            // row's codes need not be sorted. Codes found in the row were handled by the loop
            // above and are skipped.
            if (std::find(row.codes.begin(), row.codes.end(), code) == row.codes.end()) {
                const Given given = dispatch(row.operation, code);
                EXPECT_FALSE(given.modeled) << code;
                // The unknown error must still report the code it received. NotAuthorizedException
                // sent to GetSigningCertificate, for instance, has to come back as an unknown
                // error with the type name NotAuthorizedException, so a caller can still see what
                // the service said.
                EXPECT_EQ(given.typeName, code);
            }
        }
        // Copies the code into a string of its own, because the view refers to a literal that must
        // not be written to. Taking a code the row does list makes letter case the only difference
        // from an input that gave a modeled error above.
        std::string lower(row.codes.front());
        // The parameter is unsigned char because std::tolower has undefined behavior for negative
        // values other than EOF, which a plain char may hold. InternalErrorException becomes
        // internalerrorexception.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        const Given given = dispatch(row.operation, lower);
        EXPECT_FALSE(given.modeled);
        // The name has to come back in lower case, just as it was sent, and not changed to the
        // spelling of the listed code.
        EXPECT_EQ(given.typeName, lower);
        // A code that stands in no row, so it checks the fallback for a name the table doesn't
        // know at all, where the loop above used codes that other operations list.
        EXPECT_FALSE(dispatch(row.operation, "SomethingNewException").modeled);
    }
}

// Spells out a few results by hand instead of deriving them from listed(), so they hold even if
// the table and a dispatcher were changed together. Most codes appear with opposite results for
// two operations: RefreshTokenReuseException is modeled for GetTokensFromRefreshToken but unknown
// for InitiateAuth. This would catch one list of codes being shared by all operations.
TEST(LastOperationErrors, OneCodeAcrossOperationsWithDifferentLists) {
    struct Case {
        const char *operation;
        const char *code;
        // The expected kind of error: true for the operation's own modeled error, false for the
        // unknown service error.
        bool modeled;
    };
    // InitiateAuth has no row in listed(), so its two entries are checked in this test only. They
    // pull in opposite directions: UnsupportedOperationException must be modeled for it and
    // unknown for RespondToAuthChallenge, while RefreshTokenReuseException must be unknown for it.
    const Case cases[] = {
        {"GetSigningCertificate", "NotAuthorizedException", false},
        {"GetTokensFromRefreshToken", "RefreshTokenReuseException", true},
        {"InitiateAuth", "RefreshTokenReuseException", false},
        {"ListWebAuthnCredentials", "ForbiddenException", true},
        {"SetUICustomization", "ForbiddenException", false},
        {"RespondToAuthChallenge", "UnsupportedOperationException", false},
        {"InitiateAuth", "UnsupportedOperationException", true},
        {"StartUserImportJob", "PreconditionNotMetException", true},
        {"StopUserImportJob", "PreconditionNotMetException", true},
    };
    for (const Case &c : cases) {
        // Names both operation and code, because the same operation or the same code occurs in
        // several cases and neither alone would identify the failing one.
        SCOPED_TRACE(std::string(c.operation) + " " + c.code);
        const Given given = dispatch(c.operation, c.code);
        EXPECT_EQ(given.modeled, c.modeled);
        // Holds for both kinds of error, since each is expected to report the code from the body.
        // The comparison is by content, as one side is a std::string.
        EXPECT_EQ(given.typeName, c.code);
    }
}

} // namespace
} // namespace clients::userpool::lasterrors
