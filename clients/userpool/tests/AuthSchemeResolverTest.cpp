// The user pool's auth-scheme resolver as one table: every operation of the service by name, then the names and
// parameters it must not take for them.

#include "clients/userpool/AuthSchemeResolver.h"

#include "support/OperationNames.h"

#include "clientruntime/ClientConfigDefaultsProvider.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/ContextBuilder.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/SigningProperties.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clients::userpool::authschemetest {
namespace {

using clientruntime::ClientError;

struct Expected {
    // An option: its scheme and, for SigV4, the signing region (the signing name is always "ostrel-idp").
    std::optional<std::string> scheme;
    std::optional<std::string> signingRegion;
    // Or an error: its case and text.
    std::optional<ClientError::Case> error;
    std::string text;
};

const Expected kNoAuth{"wrenfold.api#noAuth", std::nullopt, std::nullopt, ""};
Expected sigv4(std::string region) {
    return {"tazu.auth#sigv4", std::move(region), std::nullopt, ""};
}
const Expected kMissingRegion{
    std::nullopt,
    std::nullopt,
    ClientError::Case::authError,
    "Missing region in auth scheme parameters for SigV4 auth scheme."};

struct Row {
    std::string name;
    // Through constructParameters with this context (operation absent when none), or, with foreign set,
    // parameters of another type.
    std::optional<std::string> operation;
    std::optional<std::string> region;
    bool foreign = false;
    Expected want;
};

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
         {std::nullopt,
          std::nullopt,
          ClientError::Case::authError,
          "Service specific auth scheme parameters type must be passed to auth scheme resolver."}},
        {"no operation in the context",
         std::nullopt,
         "us-east-1",
         false,
         {std::nullopt,
          std::nullopt,
          ClientError::Case::dataNotFound,
          "Operation name not configured in middleware context for auth scheme resolver params construction."}},
    };
    rows.insert(rows.end(), std::begin(edges), std::end(edges));
    return rows;
}

std::vector<clientruntime::AuthOption> resolve(const Row &row) {
    DefaultOstrelIdentityProviderAuthSchemeResolver resolver;
    if (row.foreign) {
        return resolver.resolveAuthScheme(clientruntime::DefaultAuthSchemeResolverParameters(*row.operation));
    }
    clientruntime::ContextBuilder builder;
    if (row.operation) {
        clientruntime::withOperation(builder, *row.operation);
    }
    clientruntime::withRegion(builder, row.region);
    const std::shared_ptr<clientruntime::Context> context = builder.build();
    const std::shared_ptr<clientruntime::AuthSchemeResolverParameters> params = resolver.constructParameters(*context);
    return resolver.resolveAuthScheme(*params);
}

TEST(AuthSchemeResolver, Table) {
    const std::vector<Row> all = rows();
    ASSERT_EQ(operationnames::kUnsignedOperations.size() + operationnames::kSignedOperations.size(), 114u);
    for (const Row &row : all) {
        SCOPED_TRACE(row.name);
        std::vector<clientruntime::AuthOption> options;
        try {
            options = resolve(row);
        } catch (const ClientError &error) {
            ASSERT_TRUE(row.want.error) << "unexpected error: " << error.message();
            EXPECT_EQ(error.errorCase(), *row.want.error);
            EXPECT_EQ(error.message(), row.want.text);
            continue;
        }
        ASSERT_FALSE(row.want.error) << "no error";
        ASSERT_EQ(options.size(), 1u);
        const clientruntime::AuthOption &option = options[0];
        EXPECT_EQ(option.schemeID, row.want.scheme);
        EXPECT_EQ(option.identityProperties.size(), 0u);
        if (!row.want.signingRegion) {
            EXPECT_EQ(option.signingProperties.size(), 0u);
            continue;
        }
        EXPECT_EQ(option.signingProperties.size(), 2u);
        EXPECT_EQ(option.signingProperties.get(clientruntime::SigningPropertyKeys::signingName), "ostrel-idp");
        EXPECT_EQ(
            option.signingProperties.get(clientruntime::SigningPropertyKeys::signingRegion), row.want.signingRegion);
    }
}

} // namespace
} // namespace clients::userpool::authschemetest
