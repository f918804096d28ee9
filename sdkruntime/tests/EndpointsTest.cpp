// The apply-endpoint step (host from the context or the prefix, path joining, endpoint headers, the signing
// algorithm set and cleared, failures leaving the context as it was), the account-id endpoint mode entry, and the
// older endpoint model of partitions.
#include "support/SdkRuntimeTestSupport.h"

#include "sdkruntime/AccountIDEndpointMode.h"
#include "sdkruntime/Partition.h"
#include "sdkruntime/TazuEndpoint.h"
#include "sdkruntime/TazuEndpointResolverMiddleware.h"

#include "clientruntime/AuthContextKeys.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/EndpointError.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/HTTPRequestBuilder.h"

#include <gtest/gtest.h>

namespace sdkruntime::endpointstest {
namespace {

using clientruntime::Endpoint;
using clientruntime::SigningAlgorithm;
using platform::foundation::Value;
using testsupport::await;

struct Params {
    std::string name;
};
using Middleware = TazuEndpointResolverMiddleware<int, Params>;

Endpoint::Properties schemes(std::vector<Value::Object> offered) {
    Value::Array list;
    for (Value::Object &scheme : offered) {
        list.emplace_back(std::move(scheme));
    }
    return {{"authSchemes", Value(std::move(list))}};
}

std::shared_ptr<const clientruntime::EndpointsAuthSchemeResolver> resolverOf(std::set<std::string> supported) {
    return std::make_shared<clientruntime::DefaultEndpointsAuthSchemeResolver>(std::move(supported));
}

std::shared_ptr<clientruntime::Context> contextWith(
    std::optional<std::string> host,
    std::optional<std::string> prefix,
    std::string path,
    std::optional<SigningAlgorithm> algorithm) {
    clientruntime::ContextBuilder builder;
    auto context = builder.build();
    clientruntime::setHost(*context, std::move(host));
    clientruntime::setHostPrefix(*context, std::move(prefix));
    clientruntime::setPath(*context, std::move(path));
    clientruntime::setMethod(*context, clientruntime::HTTPMethodType::post);
    clientruntime::setSigningAlgorithm(*context, algorithm);
    return context;
}

std::shared_ptr<clientruntime::HTTPRequest> applied(
    const Endpoint &endpoint,
    clientruntime::Context &context,
    std::set<std::string> supported = {"sigv4", "sigv4a", "none"}) {
    Middleware middleware(
        [](const clientruntime::Context &) { return Params{"params"}; },
        [endpoint](const Params &) { return endpoint; },
        resolverOf(std::move(supported)));
    std::shared_ptr<clientruntime::Context> shared(&context, [](clientruntime::Context *) {});
    return await(middleware.apply(clientruntime::HTTPRequestBuilder().build(), std::nullopt, shared));
}

TEST(TazuEndpointResolverMiddleware, WritesHostPathPortSchemeAndHeaders) {
    struct Case {
        const char *name;
        std::optional<std::string> contextHost;
        std::optional<std::string> prefix;
        std::string endpointURL;
        std::string contextPath;
        std::string wantHost;
        std::string wantPath;
    };
    const Case kCases[] = {
        {"the context's host, the prefix ignored",
         "context.example",
         "pre.",
         "https://svc.example/api",
         "items",
         "context.example",
         "/api/items"},
        {"the prefix before the endpoint's host",
         std::nullopt,
         "pre.",
         "https://svc.example/api",
         "items",
         "pre.svc.example",
         "/api/items"},
        {"no prefix", std::nullopt, std::nullopt, "https://svc.example/api/", "/items", "svc.example", "/api/items"},
        {"an empty endpoint path",
         std::nullopt,
         std::nullopt,
         "https://svc.example",
         "/items",
         "svc.example",
         "/items"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        auto context = contextWith(c.contextHost, c.prefix, c.contextPath, std::nullopt);
        auto request = applied(Endpoint(c.endpointURL), *context);
        EXPECT_EQ(request->host(), c.wantHost);
        EXPECT_EQ(request->headers().value("Host"), c.wantHost);
        EXPECT_EQ(request->path(), c.wantPath);
        EXPECT_EQ(request->method(), clientruntime::HTTPMethodType::post);
        EXPECT_EQ(clientruntime::signingAlgorithm(*context), std::nullopt) << "no auth schemes, no algorithm";
    }

    auto context = contextWith(std::nullopt, std::nullopt, "/p", std::nullopt);
    clientruntime::Headers headers(std::map<std::string, std::string>{{"x-endpoint", "one"}, {"x-other", "two"}});
    auto request = applied(Endpoint("http://127.0.0.1:8123/base", headers), *context);
    EXPECT_EQ(request->destination().scheme(), clientruntime::URIScheme::http);
    EXPECT_EQ(request->destination().port(), 8123);
    EXPECT_EQ(request->headers().value("x-endpoint"), "one");
    EXPECT_EQ(request->headers().value("x-other"), "two");
    EXPECT_EQ(request->headers().value("Host"), "127.0.0.1");
}

TEST(TazuEndpointResolverMiddleware, TheChosenSchemeSetsOrClearsTheSigningAlgorithm) {
    struct Case {
        const char *name;
        std::vector<Value::Object> offered;
        std::optional<SigningAlgorithm> before;
        std::optional<SigningAlgorithm> after;
    };
    const Case kCases[] = {
        {"sigv4",
         {{{"name", "sigv4"}, {"signingName", "ostrel"}, {"signingRegion", "us-west-2"}}},
         std::nullopt,
         SigningAlgorithm::sigv4},
        {"sigv4a",
         {{{"name", "sigv4a"}, {"signingRegionSet", Value::Array{"*"}}}},
         SigningAlgorithm::sigv4,
         SigningAlgorithm::sigv4a},
        {"none clears it", {{{"name", "none"}}}, SigningAlgorithm::sigv4, std::nullopt},
        {"the first supported in order",
         {{{"name", "sigv4a"}}, {{"name", "sigv4"}}},
         std::nullopt,
         SigningAlgorithm::sigv4a},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        auto context = contextWith(std::nullopt, std::nullopt, "/", c.before);
        (void)applied(Endpoint("https://svc.example", clientruntime::Headers(), schemes(c.offered)), *context);
        EXPECT_EQ(clientruntime::signingAlgorithm(*context), c.after);
    }
}

TEST(TazuEndpointResolverMiddleware, AFailureLeavesTheContextAsItWas) {
    const Endpoint unknownScheme("https://svc.example", clientruntime::Headers(), schemes({{{"name", "bearer"}}}));
    const Endpoint sigv4("https://svc.example", clientruntime::Headers(), schemes({{{"name", "sigv4"}}}));
    auto context = contextWith(std::nullopt, "pre.", "/", SigningAlgorithm::sigv4a);
    EXPECT_THROW((void)applied(unknownScheme, *context), clientruntime::EndpointError)
        << "a scheme that cannot be read";
    EXPECT_THROW((void)applied(sigv4, *context, {"none"}), clientruntime::EndpointError) << "no scheme supported";
    EXPECT_EQ(clientruntime::signingAlgorithm(*context), SigningAlgorithm::sigv4a);

    std::shared_ptr<clientruntime::Context> shared(context.get(), [](clientruntime::Context *) {});
    Middleware failingParams(
        [](const clientruntime::Context &) -> Params { throw clientruntime::ClientError::invalidValue("no params"); },
        [sigv4](const Params &) { return sigv4; },
        resolverOf({"sigv4"}));
    EXPECT_THROW(
        (void)await(failingParams.apply(clientruntime::HTTPRequestBuilder().build(), std::nullopt, shared)),
        clientruntime::ClientError);
    Middleware failingResolver(
        [](const clientruntime::Context &) { return Params{}; },
        [](const Params &) -> Endpoint { throw clientruntime::EndpointError::unresolved("no endpoint"); },
        resolverOf({"sigv4"}));
    EXPECT_THROW(
        (void)await(failingResolver.apply(clientruntime::HTTPRequestBuilder().build(), std::nullopt, shared)),
        clientruntime::EndpointError);
    EXPECT_EQ(clientruntime::signingAlgorithm(*context), SigningAlgorithm::sigv4a);
    EXPECT_EQ(clientruntime::hostPrefix(*context), "pre.");
    EXPECT_EQ(failingResolver.id, "EndpointResolverMiddleware");
}

TEST(AccountIDEndpointMode, TheContextEntryAndItsBuilderStep) {
    clientruntime::ContextBuilder builder;
    withAccountIDEndpointMode(builder, AccountIDEndpointMode::required);
    auto context = builder.build();
    EXPECT_EQ(accountIDEndpointMode(*context), AccountIDEndpointMode::required);
    EXPECT_EQ(
        context->get(clientruntime::AttributeKey<AccountIDEndpointMode>("AccountIDEndpointMode")),
        AccountIDEndpointMode::required);
    setAccountIDEndpointMode(*context, std::nullopt);
    EXPECT_EQ(accountIDEndpointMode(*context), std::nullopt);
    withAccountIDEndpointMode(builder, std::nullopt);
    EXPECT_EQ(accountIDEndpointMode(*builder.build()), std::nullopt);
    EXPECT_EQ(accountIDEndpointModeFromRawValue("Required"), std::nullopt);
}

clientruntime::ServiceEndpointMetadata
metadata(std::optional<std::string> host, std::optional<clientruntime::CredentialScope> scope = std::nullopt) {
    return clientruntime::ServiceEndpointMetadata(std::move(host), {}, std::move(scope), {});
}

TEST(Partition, TheOlderModelMergesMetadataOverTheDefaults) {
    const Partition regional(
        "tazu",
        "^(us|eu)\\-\\w+\\-\\d+$",
        "tazu-global",
        true,
        metadata("svc.{region}.tazucloud.com", clientruntime::CredentialScope{std::nullopt, "svc"}),
        {{"eu-west-1", metadata(std::nullopt, clientruntime::CredentialScope{"eu-signing", std::nullopt})},
         {"tazu-global",
          metadata("svc.global.tazucloud.com", clientruntime::CredentialScope{"us-east-1", "global-svc"})},
         {"listed-only", metadata("{region}.listed.{region}.example")}});
    const Partition china("tazu-cn", "^cn\\-\\w+\\-\\d+$", "", false, metadata("svc.{region}.tazucloud.com.cn"), {});

    struct Case {
        const char *name;
        std::string region;
        std::string host;
        std::optional<std::string> signingName;
        std::string signingRegion;
    };
    const Case kCases[] = {
        {"by the pattern", "us-west-2", "svc.us-west-2.tazucloud.com", "svc", "us-west-2"},
        {"the region's scope over the defaults'", "eu-west-1", "svc.eu-west-1.tazucloud.com", "svc", "eu-signing"},
        {"listed, every {region} replaced",
         "listed-only",
         "listed-only.listed.listed-only.example",
         "svc",
         "listed-only"},
        {"another partition's pattern", "cn-north-1", "svc.cn-north-1.tazucloud.com.cn", std::nullopt, "cn-north-1"},
        {"no partition matches: the first", "xx-nowhere-1", "svc.xx-nowhere-1.tazucloud.com", "svc", "xx-nowhere-1"},
        {"an empty region stands for the partition endpoint",
         "",
         "svc.global.tazucloud.com",
         "global-svc",
         "us-east-1"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        TazuEndpoint endpoint = TazuEndpoint::resolveEndpoint({regional, china}, c.region);
        EXPECT_EQ(endpoint.endpoint.host(), c.host);
        EXPECT_EQ(endpoint.endpoint.path(), "/");
        EXPECT_EQ(endpoint.endpoint.port(), 443);
        EXPECT_EQ(endpoint.endpoint.protocolType(), clientruntime::URIScheme::https);
        EXPECT_FALSE(endpoint.isHostnameImmutable);
        EXPECT_EQ(endpoint.signingName, c.signingName);
        EXPECT_EQ(endpoint.signingRegion, c.signingRegion);
    }
    EXPECT_TRUE(regional.canResolveEndpoint("listed-only"));
    EXPECT_FALSE(regional.canResolveEndpoint("prefix us-east-1"));
    EXPECT_TRUE(Partition("g", "gov", "", true, metadata(std::nullopt), {}).canResolveEndpoint("us-gov-west-1"))
        << "a search anywhere in the region, anchored by the pattern alone";
    EXPECT_FALSE(regional.canResolveEndpoint("cn-north-1"));
    EXPECT_FALSE(Partition("p", "([", "", true, metadata(std::nullopt), {}).canResolveEndpoint("us-east-1"))
        << "a pattern that does not compile matches nothing";
}

TEST(Partition, ARegionalizedPartitionDoesNotFallBackToItsPartitionEndpoint) {
    const auto global = metadata("global.example");
    const Partition regionalized("a", "^x$", "global", true, metadata(std::nullopt), {{"global", global}});
    const Partition notRegionalized("b", "^x$", "global", false, metadata(std::nullopt), {{"global", global}});
    EXPECT_EQ(regionalized.endpointDefinitionForRegion("other").hostName, std::nullopt);
    EXPECT_EQ(notRegionalized.endpointDefinitionForRegion("other").hostName, "global.example");
    EXPECT_EQ(notRegionalized.resolveEndpoint("other").endpoint.host(), "global.example");
    try {
        (void)regionalized.resolveEndpoint("other");
        ADD_FAILURE() << "no error";
    } catch (const clientruntime::EndpointError &error) {
        EXPECT_EQ(error.errorCase(), clientruntime::EndpointError::Case::hostnameIsNil);
        EXPECT_EQ(error.message(), "EndpointDefinition.hostname cannot be nil at this point");
    }
    try {
        (void)TazuEndpoint::resolveEndpoint({}, "us-east-1");
        ADD_FAILURE() << "no error";
    } catch (const clientruntime::EndpointError &error) {
        EXPECT_EQ(error.errorCase(), clientruntime::EndpointError::Case::partitionsEmpty);
        EXPECT_EQ(
            error.message(), "The partitions array cannot be empty in order to properly resolve an Tazu endpoint");
    }
}

} // namespace
} // namespace sdkruntime::endpointstest
