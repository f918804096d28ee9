// The user pool's auth-scheme resolver as one table: every operation of the service by name, then the names and
// parameters it must not take for them.

#include "clients/userpool/AuthSchemeResolver.h"

#include "support/OperationNames.h"

#include "clients/runners/testkit/AuthSchemeBodies.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clients::userpool::authschemetest {
namespace {

namespace shared = clients::runners::testkit::authscheme;
using shared::kForeignParameters;
using shared::kMissingRegion;
using shared::kNoAuth;
using shared::kNoOperation;
using shared::Row;
using shared::sigv4;

std::vector<Row> rows() {
    std::vector<Row> rows;
    for (std::string_view name : operationnames::kUnsignedOperations) {
        rows.push_back({std::string(name), std::string(name), "us-east-1", false, kNoAuth});
    }
    for (std::string_view name : operationnames::kSignedOperations) {
        rows.push_back({std::string(name), std::string(name), "us-east-1", false, sigv4("us-east-1")});
    }
    const Row edges[] = {
        {"the renewal needs no region", "initiateAuth", std::nullopt, false, kNoAuth},
        {"a signed operation without a region", "adminConfirmSignUp", std::nullopt, false, kMissingRegion},
        {"a signed operation in another region", "adminConfirmSignUp", "eu-west-3", false, sigv4("eu-west-3")},
        {"an empty region counts as present", "adminConfirmSignUp", "", false, sigv4("")},
        {"names compare exactly: InitiateAuth is not initiateAuth",
         "InitiateAuth",
         "us-east-1",
         false,
         sigv4("us-east-1")},
        {"a trailing blank is no match", "initiateAuth ", "us-east-1", false, sigv4("us-east-1")},
        {"a name the service does not know is signed", "describeNothing", "us-east-1", false, sigv4("us-east-1")},
        {"an unknown name without a region", "describeNothing", std::nullopt, false, kMissingRegion},
        {"parameters of another type, even for an unsigned name",
         "initiateAuth",
         "us-east-1",
         true,
         kForeignParameters},
        {"no operation in the context", std::nullopt, "us-east-1", false, kNoOperation},
    };
    rows.insert(rows.end(), std::begin(edges), std::end(edges));
    return rows;
}

TEST(AuthSchemeResolver, Table) {
    const std::vector<Row> all = rows();
    ASSERT_EQ(operationnames::kUnsignedOperations.size() + operationnames::kSignedOperations.size(), 114u);
    shared::table<DefaultOstrelIdentityProviderAuthSchemeResolver>(all, "ostrel-idp");
}

} // namespace
} // namespace clients::userpool::authschemetest
