// The readers of the nested records, each row a JSON node and the record read from it field by field, or the one
// error a read may end with.
#include "clients/userpool/Structures.h"

#include "support/Bodies.h"

#include "clientruntime/ReaderError.h"
#include "clientruntime/json/Reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

namespace clients::userpool {
namespace {

namespace types = OstrelIdentityProviderClientTypes;
using testing::bytes;

template <typename T> T readNode(std::string_view json) {
    return T::read(*clientruntime::json::Reader::from(bytes(json)));
}

template <typename T> void expectNotPresent(std::string_view json) {
    try {
        (void)readNode<T>(json);
        ADD_FAILURE() << "read without failing";
    } catch (const clientruntime::ReaderError &error) {
        EXPECT_EQ(error.errorCase(), clientruntime::ReaderError::Case::requiredValueNotPresent);
    }
}

struct Row {
    const char *name;
    std::function<void()> check;
};

void run(const std::vector<Row> &rows) {
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        row.check();
    }
}

// A record that a request sends back: content that does not read fails the read instead of becoming absent.
TEST(RecordReaders, RecordsSentBackFailRatherThanDropAMalformedMember) {
    run({
        {"a null sign-in factor fails the policies",
         [] {
             expectNotPresent<types::UserPoolPolicyType>(
                 R"({"SignInPolicy": {"AllowedFirstAuthFactors": ["PASSWORD", null]}})");
         }},
        {"a missing or null sign-in policy stays absent",
         [] {
             for (std::string_view json : {R"({})", R"({"SignInPolicy": null, "PasswordPolicy": null})"}) {
                 const auto p = readNode<types::UserPoolPolicyType>(json);
                 EXPECT_FALSE(p.signInPolicy);
                 EXPECT_FALSE(p.passwordPolicy);
             }
         }},
        {"a sign-in policy that is no object has its members absent",
         [] {
             const auto p = readNode<types::UserPoolPolicyType>(R"({"SignInPolicy": "x"})");
             ASSERT_TRUE(p.signInPolicy);
             EXPECT_FALSE(p.signInPolicy->allowedFirstAuthFactors);
         }},
        {"a good sign-in policy",
         [] {
             const auto p = readNode<types::UserPoolPolicyType>(
                 R"({"SignInPolicy": {"AllowedFirstAuthFactors": ["PASSWORD", "FACE"]}})");
             ASSERT_TRUE(p.signInPolicy);
             ASSERT_TRUE(p.signInPolicy->allowedFirstAuthFactors);
             EXPECT_EQ(
                 *p.signInPolicy->allowedFirstAuthFactors,
                 (std::vector{types::AuthFactorType::password, types::AuthFactorType::sdkUnknown("FACE")}));
         }},
    });
}

} // namespace
} // namespace clients::userpool
