// The operations from AddCustomAttributes to DescribeUserImportJob failing through the client's methods over the
// in-process engine: the error codes one operation models and its neighbour does not, throttling retried and then
// thrown, and a client without a region.

#include "clients/userpool/Errors.h"
#include "clients/userpool/OstrelIdentityProviderClient.h"

#include "support/Methods.h"
#include "support/OperationNames.h"

#include "clientruntime/ClientError.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace clients::userpool::methodsfirsterrorstest {
namespace {

using namespace clients::userpool::methodstesting;
using platform::async::syncWait;

TEST(FirstMethods, ErrorsTheirOperationsModelAndNoOthers) {
    struct Case {
        std::function<void(const Client &)> call;
        const char *code;
        bool modeled;
    };
    const Case cases[] = {
        {[](const Client &c) { (void)syncWait(c.addCustomAttributes({})); }, "UserNotFoundException", false},
        {[](const Client &c) { (void)syncWait(c.adminAddUserToGroup({})); }, "UserNotFoundException", true},
        {[](const Client &c) { (void)syncWait(c.addCustomAttributes({})); }, "UserImportInProgressException", true},
        {[](const Client &c) { (void)syncWait(c.adminConfirmSignUp({})); }, "UserImportInProgressException", false},
        {[](const Client &c) { (void)syncWait(c.adminGetDevice({})); }, "UserNotFoundException", false},
        {[](const Client &c) { (void)syncWait(c.adminGetUser({})); }, "UserNotFoundException", true},
        {[](const Client &c) { (void)syncWait(c.adminUserGlobalSignOut({})); }, "ForbiddenException", false},
        {[](const Client &c) { (void)syncWait(c.changePassword({})); }, "ForbiddenException", true},
        {[](const Client &c) { (void)syncWait(c.deleteUserPoolClient({})); }, "TooManyRequestsException", true},
        {[](const Client &c) { (void)syncWait(c.deleteUserPoolDomain({})); }, "TooManyRequestsException", false},
        {[](const Client &c) { (void)syncWait(c.createGroup({})); }, "GroupExistsException", true},
        {[](const Client &c) { (void)syncWait(c.createResourceServer({})); }, "GroupExistsException", false},
        {[](const Client &c) { (void)syncWait(c.createUserPoolClient({})); }, "UserPoolTaggingException", false},
        {[](const Client &c) { (void)syncWait(c.adminListGroupsForUser({})); }, "UserNotFoundException", true},
        {[](const Client &c) { (void)syncWait(c.adminListDevices({})); }, "UserNotFoundException", false},
        {[](const Client &c) { (void)syncWait(c.adminSetUserSettings({})); }, "TooManyRequestsException", false},
        {[](const Client &c) { (void)syncWait(c.adminSetUserPassword({})); }, "TooManyRequestsException", true},
        {[](const Client &c) { (void)syncWait(c.describeRiskConfiguration({})); },
         "UserPoolAddOnNotEnabledException",
         true},
        {[](const Client &c) { (void)syncWait(c.deleteIdentityProvider({})); },
         "ConcurrentModificationException",
         true},
        {[](const Client &c) { (void)syncWait(c.deleteWebAuthnCredential({})); }, "TooManyRequestsException", false},
        // A listed code in other letter case is another code.
        {[](const Client &c) { (void)syncWait(c.adminAddUserToGroup({})); }, "usernotfoundexception", false},
        {[](const Client &c) { (void)syncWait(c.createGroup({})); }, "GroupExistsEXCEPTION", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        Rig rig({{400, errorBody(c.code), {}}});
        const std::string thrown = thrownBy([&] { c.call(*rig.client); });
        EXPECT_EQ(thrown, std::string(c.modeled ? "modeled " : "unknown ") + c.code);
        EXPECT_FALSE(rig.engine->sent().empty());
    }
}

TEST(FirstMethods, ThrottlingIsRetriedUnderOneInvocationIdThenThrown) {
    Rig rig({{400, errorBody("TooManyRequestsException"), {}}});
    EXPECT_EQ(
        thrownBy([&] { (void)syncWait(rig.client->deleteUserPoolClient({.clientId = "c"})); }),
        "modeled TooManyRequestsException");
    const std::vector<SentRequest> sent = rig.engine->sent();
    ASSERT_GE(sent.size(), 2u) << "throttling is retried";
    const std::optional<std::string> id = header(sent[0], "kexo-sdk-invocation-id");
    ASSERT_TRUE(id);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(header(sent[i], "kexo-sdk-invocation-id"), id);
        EXPECT_NE(
            header(sent[i], "kexo-sdk-request").value_or("").find("attempt=" + std::to_string(i + 1)),
            std::string::npos);
    }
}

// The operations of this range: AddCustomAttributes to DescribeUserImportJob, by method name.
bool inRange(std::string_view method) {
    return method <= std::string_view("describeUserImportJob");
}

void withoutRegion(Settings &s) {
    s.region.reset();
    s.signingRegion.reset();
    s.endpoint = "https://idp.example.test";
}

TEST(FirstMethods, WithoutARegionSignedOperationsFailBeforeSendingAndUnsignedOnesGoOut) {
    std::vector<std::string_view> seen;
    std::vector<std::string> wentOut;
    std::apply(
        [&](auto... operations) {
            auto one = [&](auto operation) {
                using Op = decltype(operation);
                if (!inRange(lowerFirst(Op::name))) {
                    return;
                }
                SCOPED_TRACE(std::string(Op::name));
                seen.push_back(Op::name);
                Rig rig({}, withoutRegion);
                std::string message;
                try {
                    (void)syncWait(rig.client->template run<Op>(typename Op::Input{}));
                } catch (const clientruntime::ClientError &e) {
                    EXPECT_EQ(e.errorCase(), clientruntime::ClientError::Case::authError);
                    message = e.message();
                } catch (...) {
                    message = "another error";
                }
                const std::vector<SentRequest> sent = rig.engine->sent();
                if (sent.empty()) {
                    EXPECT_EQ(message, "Missing region in auth scheme parameters for SigV4 auth scheme.");
                } else {
                    EXPECT_EQ(message, "");
                    EXPECT_EQ(header(sent[0], "Authorization"), std::nullopt);
                    wentOut.push_back(lowerFirst(Op::name));
                }
            };
            (one(operations), ...);
        },
        OstrelIdentityProviderOperations{});
    EXPECT_EQ(seen.size(), 57u);
    std::vector<std::string> unsignedInRange;
    for (const std::string_view name : operationnames::kUnsignedOperations) {
        if (inRange(name)) {
            unsignedInRange.emplace_back(name);
        }
    }
    EXPECT_EQ(unsignedInRange.size(), 9u);
    std::sort(wentOut.begin(), wentOut.end());
    EXPECT_EQ(wentOut, unsignedInRange);

    // The same through the methods.
    Rig rig({}, withoutRegion);
    EXPECT_EQ(thrownBy([&] { (void)syncWait(rig.client->adminGetUser({.username = "jo"})); }), "other");
    EXPECT_EQ(thrownBy([&] { (void)syncWait(rig.client->changePassword({.accessToken = "at"})); }), "none");
    EXPECT_EQ(thrownBy([&] { (void)syncWait(rig.client->confirmSignUp({.username = "jo"})); }), "none");
    const std::vector<SentRequest> sent = rig.engine->sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(header(sent[0], "X-Kexo-Target"), "TazuOstrelIdentityProviderService.ChangePassword");
    EXPECT_EQ(header(sent[1], "X-Kexo-Target"), "TazuOstrelIdentityProviderService.ConfirmSignUp");
}

} // namespace
} // namespace clients::userpool::methodsfirsterrorstest
