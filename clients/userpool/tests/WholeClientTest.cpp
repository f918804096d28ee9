// The client as a whole, from its generated list of operations: every operation's name, method name and target,
// those sent unsigned (in the order compared), those whose output has no members (read without the body) and those
// on the shared dispatcher of the five common errors.
#include "clients/userpool/Operations.h"

#include "support/Bodies.h"
#include "support/OperationNames.h"

#include "clientruntime/ModeledError.h"
#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace clients::userpool::wholeclient {
namespace {

// References to the support lists and not copies. They hold method names such as "getUser",
// whereas the two lists below hold operation names such as "GetUser".
const auto &kNoAuth = operationnames::kUnsignedOperations;
const auto &kSigned = operationnames::kSignedOperations;

// The outputs without members. AdminDisableProviderForUser's has none either, and is read the same way.
const std::vector<std::string_view> kEmptyOutputs = {
    "AddCustomAttributes",
    "AdminAddUserToGroup",
    "AdminConfirmSignUp",
    "AdminDeleteUser",
    "AdminDeleteUserAttributes",
    "AdminDisableUser",
    "AdminEnableUser",
    "AdminForgetDevice",
    "AdminLinkProviderForUser",
    "AdminRemoveUserFromGroup",
    "AdminResetUserPassword",
    "AdminSetUserMFAPreference",
    "AdminSetUserPassword",
    "AdminSetUserSettings",
    "AdminUpdateAuthEventFeedback",
    "AdminUpdateDeviceStatus",
    "AdminUpdateUserAttributes",
    "AdminUserGlobalSignOut",
    "ChangePassword",
    "CompleteWebAuthnRegistration",
    "ConfirmForgotPassword",
    "DeleteGroup",
    "DeleteIdentityProvider",
    "DeleteManagedLoginBranding",
    "DeleteResourceServer",
    "DeleteUser",
    "DeleteUserAttributes",
    "DeleteUserPool",
    "DeleteUserPoolClient",
    "DeleteUserPoolDomain",
    "DeleteWebAuthnCredential",
    "ForgetDevice",
    "GlobalSignOut",
    "RevokeToken",
    "SetUserMFAPreference",
    "SetUserSettings",
    "TagResource",
    "UntagResource",
    "UpdateAuthEventFeedback",
    "UpdateDeviceStatus",
    "UpdateUserPool",
    "VerifyUserAttribute",
    "AdminDisableProviderForUser",
};

// The operations whose dispatcher is the shared one of the five common errors.
const std::vector<std::string_view> kCommonErrors = {
    "DeleteGroup",
    "DeleteResourceServer",
    "DescribeIdentityProvider",
    "DescribeManagedLoginBranding",
    "DescribeManagedLoginBrandingByClient",
    "DescribeResourceServer",
    "DescribeUserImportJob",
    "DescribeUserPoolClient",
    "GetCSVHeader",
    "GetGroup",
    "GetLogDeliveryConfiguration",
    "GetUICustomization",
    "GetUserPoolMfaConfig",
    "ListGroups",
    "ListIdentityProviders",
    "ListResourceServers",
    "ListTagsForResource",
    "ListUserImportJobs",
    "ListUserPoolClients",
    "ListUsers",
    "ListUsersInGroup",
    "SetUICustomization",
    "TagResource",
    "UntagResource",
    "UpdateGroup",
    "UpdateResourceServer",
};

// Flattens what an operation type knows at compile time into ordinary values, so that the tests
// can loop over operations of different types. The two functions keep access to the type's
// response handling after the type itself is gone.
struct Facts {
    std::string name;
    std::string methodName;
    std::string target;
    bool noAuth = false;
    bool emptyOutput = false;
    std::string errorList;
    // The output read from a success response whose body is not JSON; false when that threw.
    std::function<bool()> readsAnyBody;
    // Hands back the error for a code as a pointer and does not throw it, so the caller has to
    // rethrow it to learn its type.
    std::function<std::exception_ptr(std::string_view code)> dispatch;
};

template <typename Op> Facts factsOf() {
    // Stops the build when an operation is marked as having an empty output but its output type
    // has members, which would otherwise be lost in silence.
    static_assert(!Op::emptyOutput || std::is_empty_v<typename Op::Output>);
    return {
        .name = std::string(Op::name),
        .methodName = std::string(Op::methodName),
        .target = std::string(Op::target),
        .noAuth = Op::auth == runners::OperationAuth::none,
        .emptyOutput = Op::emptyOutput,
        .errorList = std::string(Op::errorList),
        .readsAnyBody =
            [] {
                // The body is HTML under status 200, so parsing it as JSON would fail. True
                // therefore means that the output was produced without parsing the body.
                try {
                    (void)platform::async::syncWait(Op::httpOutput(testing::response(200, "<html>busy</html>")));
                    return true;
                } catch (const std::exception &) {
                    return false;
                }
            },
        .dispatch =
            [](std::string_view code) {
                // For the code "ForbiddenException" the body is {"__type": "ForbiddenException"}.
                // The code is pasted in without escaping, so it must not contain quotes or
                // backslashes.
                const std::string body = R"({"__type": ")" + std::string(code) + R"("})";
                return platform::async::syncWait(Op::httpError(testing::response(400, body)));
            },
    };
}

// The pointer serves only to deduce the operation types and is never dereferenced, so null is
// fine. The braced list is evaluated from left to right, so the facts keep the order of the tuple.
template <typename... Op> std::vector<Facts> allOf(std::tuple<Op...> *) {
    return {factsOf<Op>()...};
}

// Built on first use and kept until the program ends. Sets of string views made from these names
// rely on that lifetime.
const std::vector<Facts> &operations() {
    static const std::vector<Facts> all = allOf(static_cast<OstrelIdentityProviderOperations *>(nullptr));
    return all;
}

// Changes only the first letter, so "GetCSVHeader" becomes "getCSVHeader". The name must not be
// empty and must begin with an ASCII capital, because the arithmetic shifts whatever character it
// finds.
std::string lowerFirst(std::string name) {
    name[0] = static_cast<char>(name[0] - 'A' + 'a');
    return name;
}

std::set<std::string_view> setOf(const std::vector<std::string_view> &names) {
    return {names.begin(), names.end()};
}

template <typename Pick> std::set<std::string_view> namesWhere(Pick pick) {
    std::set<std::string_view> found;
    // The loop must bind by reference: a view into a copied element's name would dangle as soon as
    // that iteration ended.
    for (const Facts &op : operations()) {
        if (pick(op)) {
            found.insert(op.name);
        }
    }
    return found;
}

TEST(WholeClient, EveryOperationWithItsMethodNameAndTarget) {
    std::set<std::string> methods;
    for (const Facts &op : operations()) {
        SCOPED_TRACE(op.name);
        EXPECT_EQ(op.methodName, lowerFirst(op.name));
        EXPECT_EQ(op.target, "TazuOstrelIdentityProviderService." + op.name);
        // The insertion reports false when the method name is already there, which catches two
        // operations that share one.
        EXPECT_TRUE(methods.insert(op.methodName).second) << "twice";
    }
    std::set<std::string> want(kNoAuth.begin(), kNoAuth.end());
    want.insert(kSigned.begin(), kSigned.end());
    // Guards the expected lists themselves. A name that stood in both would be counted once and
    // bring the total below 114.
    ASSERT_EQ(want.size(), 114u);
    EXPECT_EQ(methods, want);
}

TEST(WholeClient, TheOperationsSentUnsignedInTheOrderCompared) {
    ASSERT_EQ(kNoAuth.size(), 31u);
    std::vector<std::string_view> unsigned_;
    for (const Facts &op : operations()) {
        if (op.noAuth) {
            unsigned_.push_back(op.methodName);
        }
    }
    // Vectors are compared here and not sets, so the order counts too. The same sequence has to
    // come from the operations' own auth setting and, below, from the service's separate list.
    EXPECT_EQ(unsigned_, kNoAuth);
    const auto &listed = OstrelIdentityProviderService::noAuthOperations;
    EXPECT_EQ(std::vector<std::string_view>(listed.begin(), listed.end()), kNoAuth);
}

// Checks the marking and the behaviour separately: first that exactly the listed operations are
// marked, then that each marked one really accepts a body that is not JSON.
TEST(WholeClient, OutputsWithoutMembersAreReadWithoutTheBody) {
    EXPECT_EQ(namesWhere([](const Facts &op) { return op.emptyOutput; }), setOf(kEmptyOutputs));
    for (const Facts &op : operations()) {
        if (op.emptyOutput) {
            SCOPED_TRACE(op.name);
            EXPECT_TRUE(op.readsAnyBody());
        }
    }
}

TEST(WholeClient, TheSharedDispatcherOfTheFiveCommonErrors) {
    ASSERT_EQ(kCommonErrors.size(), 26u);
    // Compares in both directions: an operation that uses the shared dispatcher but is not listed
    // fails, and so does a listed one with a dispatcher of its own.
    EXPECT_EQ(namesWhere([](const Facts &op) { return op.errorList == "Common"; }), setOf(kCommonErrors));
    const std::set<std::string_view> shared = setOf(kCommonErrors);
    for (const Facts &op : operations()) {
        if (!shared.contains(op.name)) {
            continue;
        }
        SCOPED_TRACE(op.name);
        for (std::string_view code :
             {"InternalErrorException",
              "InvalidParameterException",
              "NotAuthorizedException",
              "ResourceNotFoundException",
              "TooManyRequestsException"}) {
            try {
                // Rethrowing needs a pointer that is not null, so the dispatcher must produce an
                // error for every code it is given.
                std::rethrow_exception(op.dispatch(code));
            } catch (const clientruntime::ModeledError &modeled) {
                // Being modeled is not enough: a code mapped to another of the five errors would
                // fail here.
                EXPECT_EQ(modeled.properties().typeName, code);
            } catch (...) {
                ADD_FAILURE() << code << " is not modeled";
            }
        }
        try {
            // The counterpart to the loop above: a code outside the five must still give an error,
            // of the unknown kind, that keeps the code as its type name.
            std::rethrow_exception(op.dispatch("ForbiddenException"));
        } catch (const sdkruntime::UnknownTazuHTTPServiceError &unknown) {
            EXPECT_EQ(unknown.typeName(), "ForbiddenException");
        } catch (...) {
            ADD_FAILURE() << "ForbiddenException is modeled";
        }
    }
}

} // namespace
} // namespace clients::userpool::wholeclient
