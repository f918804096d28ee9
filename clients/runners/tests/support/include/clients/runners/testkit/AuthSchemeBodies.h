#pragma once

// The auth-scheme resolver table every generated client's tests run (AuthSchemeResolverTest.cpp): each row a context
// (or parameters of another type) through the client's default resolver, and the one option or the error it must
// give. The client keeps its rows.

#include "clientruntime/ClientConfigDefaultsProvider.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/ContextBuilder.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/SelectedAuthScheme.h"
#include "clientruntime/SigningProperties.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace clients::runners::testkit::authscheme {

using clientruntime::ClientError;

struct Expected {
    // An option: its scheme and, for SigV4, the signing region (the signing name is the service's).
    std::optional<std::string> scheme;
    std::optional<std::string> signingRegion;
    // Or an error: its case and text.
    std::optional<ClientError::Case> error;
    std::string text;
};

inline const Expected kNoAuth{"wrenfold.api#noAuth", std::nullopt, std::nullopt, ""};
inline Expected sigv4(std::string region) {
    return {"tazu.auth#sigv4", std::move(region), std::nullopt, ""};
}
inline const Expected kMissingRegion{
    std::nullopt,
    std::nullopt,
    ClientError::Case::authError,
    "Missing region in auth scheme parameters for SigV4 auth scheme."};
inline const Expected kForeignParameters{
    std::nullopt,
    std::nullopt,
    ClientError::Case::authError,
    "Service specific auth scheme parameters type must be passed to auth scheme resolver."};
inline const Expected kNoOperation{
    std::nullopt,
    std::nullopt,
    ClientError::Case::dataNotFound,
    "Operation name not configured in middleware context for auth scheme resolver params construction."};

struct Row {
    std::string name;
    // Through constructParameters with this context (operation absent when none), or, with foreign set,
    // parameters of another type.
    std::optional<std::string> operation;
    std::optional<std::string> region;
    bool foreign = false;
    Expected want;
};

template <class Resolver> std::vector<clientruntime::AuthOption> resolve(const Row &row) {
    Resolver resolver;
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

// Every row through a new |Resolver|; a SigV4 option carries exactly |signingName| and the row's region.
template <class Resolver> void table(const std::vector<Row> &rows, std::string_view signingName) {
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<clientruntime::AuthOption> options;
        try {
            options = resolve<Resolver>(row);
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
        EXPECT_EQ(
            option.signingProperties.get(clientruntime::SigningPropertyKeys::signingName), std::string(signingName));
        EXPECT_EQ(
            option.signingProperties.get(clientruntime::SigningPropertyKeys::signingRegion), row.want.signingRegion);
    }
}

} // namespace clients::runners::testkit::authscheme
