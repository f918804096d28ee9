// The identity pool's auth-scheme resolver as one table: the service's 23 operations by name, then the names and
// parameters it must not take for them.

#include "clients/identitypool/AuthSchemeResolver.h"

#include "clients/runners/testkit/AuthSchemeBodies.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clients::identitypool::authschemetest {
namespace {

namespace shared = clients::runners::testkit::authscheme;
using shared::kForeignParameters;
using shared::kMissingRegion;
using shared::kNoAuth;
using shared::kNoOperation;
using shared::Row;
using shared::sigv4;

// The service's operations by the name they put into the context, the unsigned ones first.
constexpr std::string_view kUnsigned[] = {"getCredentialsForIdentity", "getId", "getOpenIdToken", "unlinkIdentity"};
// These 19 names expect a SigV4 scheme carrying the context's region, while the four above expect
// no auth with or without one. A new operation goes into exactly one of the two lists, and the
// total of 23 checked in the test changes with it.
constexpr std::string_view kSigned[] = {
    "createIdentityPool",
    "deleteIdentities",
    "deleteIdentityPool",
    "describeIdentity",
    "describeIdentityPool",
    "getIdentityPoolRoles",
    "getOpenIdTokenForDeveloperIdentity",
    "getPrincipalTagAttributeMap",
    "listIdentities",
    "listIdentityPools",
    "listTagsForResource",
    "lookupDeveloperIdentity",
    "mergeDeveloperIdentities",
    "setIdentityPoolRoles",
    "setPrincipalTagAttributeMap",
    "tagResource",
    "unlinkDeveloperIdentity",
    "untagResource",
    "updateIdentityPool"};

// Builds 35 rows: one for each of the 23 listed names, then 12 edge cases. A row holds its label,
// the operation and region put into the context (nullopt leaves one out), whether the parameters
// are of a foreign type, and the expected result.
std::vector<Row> rows() {
    std::vector<Row> rows;
    for (std::string_view name : kUnsigned) {
        // The name serves both as the row's label and as the operation. A region is given here
        // too, so the row shows that an unsigned name ignores it.
        rows.push_back({std::string(name), std::string(name), "us-east-1", false, kNoAuth});
    }
    for (std::string_view name : kSigned) {
        rows.push_back({std::string(name), std::string(name), "us-east-1", false, sigv4("us-east-1")});
    }
    // The edges also pin which check wins. Foreign parameters are reported even for getId, which
    // otherwise needs nothing, and an absent region matters only once the name has turned out to
    // be signed: "GetId" without a region fails, "getId" without one does not.
    const Row edges[] = {
        {"getId needs no region", "getId", std::nullopt, false, kNoAuth},
        {"unlinkIdentity needs none either", "unlinkIdentity", std::nullopt, false, kNoAuth},
        {"listIdentityPools in region r", "listIdentityPools", "r", false, sigv4("r")},
        {"a signed operation without a region", "listIdentityPools", std::nullopt, false, kMissingRegion},
        {"an empty region counts as present", "deleteIdentityPool", "", false, sigv4("")},
        {"names compare exactly: GetId is not getId", "GetId", "us-east-1", false, sigv4("us-east-1")},
        {"GetId without a region is a signed name without one", "GetId", std::nullopt, false, kMissingRegion},
        {"a trailing blank is no match", "getId ", "us-east-1", false, sigv4("us-east-1")},
        {"a name the service does not know is signed", "describeNothing", "us-east-1", false, sigv4("us-east-1")},
        {"an unknown name without a region", "describeNothing", std::nullopt, false, kMissingRegion},
        {"parameters of another type, even for an unsigned name", "getId", "us-east-1", true, kForeignParameters},
        {"no operation in the context", std::nullopt, "us-east-1", false, kNoOperation},
    };
    rows.insert(rows.end(), std::begin(edges), std::end(edges));
    return rows;
}

TEST(AuthSchemeResolver, Table) {
    const std::vector<Row> all = rows();
    // 4 + 19 = 23. A name dropped from either list would only make the table shorter, so the count
    // is asserted before the table runs.
    ASSERT_EQ(std::size(kUnsigned) + std::size(kSigned), 23u);
    shared::table<DefaultOstrelIdentityAuthSchemeResolver>(all, "ostrel-identity");
}

} // namespace
} // namespace clients::identitypool::authschemetest
