// The helpers that the JSON 1.1 runner and the generated code share.

#include "clients/runners/OperationHelpers.h"

#include "clientruntime/BufferedStream.h"
#include "clientruntime/ContextBuilder.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Headers.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace clients::runners::operationhelperstest {

// Outside the unnamed namespace: a coroutine frame holds it.
struct EmptyOutput {};

namespace {

// makeEndpointParams<Params> fills these members from the configuration; the two flags are plain
// bools, so an unset optional there has to become false here.
struct Params {
    std::optional<std::string> endpoint;
    std::optional<std::string> region;
    bool useDualStack = false;
    bool useFIPS = false;
};

struct Resolver {
    std::string host;
    // Puts its own host and the region into the URL, so the result shows which resolver ran and
    // which parameters it got.
    [[nodiscard]] clientruntime::Endpoint resolve(const Params &params) const {
        return clientruntime::Endpoint("https://" + host + "/" + params.region.value_or("none"));
    }
};

struct Config {
    std::optional<std::string> region_;
    std::optional<bool> useDualStack_;
    std::optional<bool> useFIPS_;
    // Held by shared pointer and replaced as a whole during the test, which shows whether the
    // endpoint block looks the resolver up anew.
    std::shared_ptr<Resolver> resolver_ = std::make_shared<Resolver>(Resolver{"first.example.test"});
    [[nodiscard]] std::optional<std::string> region() const { return region_; }
    [[nodiscard]] std::optional<bool> useDualStack() const { return useDualStack_; }
    [[nodiscard]] std::optional<bool> useFIPS() const { return useFIPS_; }
    [[nodiscard]] std::shared_ptr<Resolver> endpointResolver() const { return resolver_; }
};

TEST(OperationHelpers, EndpointBlocksReadTheConfigurationWhenTheyRun) {
    auto config = std::make_shared<Config>();
    const auto params = makeEndpointParams<Params>(std::string("https://fixed.example.test"), config);
    // Both blocks are made once, before the configuration changes; copying its settings at this
    // point would make the later checks fail.
    const auto resolve = resolveEndpointWithConfiguration<Params>(config);
    const std::shared_ptr<clientruntime::Context> context = clientruntime::ContextBuilder().build();

    Params first = params(*context);
    EXPECT_EQ(first.endpoint, "https://fixed.example.test");
    EXPECT_EQ(first.region, std::nullopt);
    EXPECT_FALSE(first.useDualStack) << "absent counts as false";
    EXPECT_FALSE(first.useFIPS);

    config->region_ = "eu-west-3";
    config->useDualStack_ = true;
    // An explicit false and an absent value lead to the same flag.
    config->useFIPS_ = false;
    config->resolver_ = std::make_shared<Resolver>(Resolver{"second.example.test"});
    const Params second = params(*context);
    EXPECT_EQ(second.endpoint, "https://fixed.example.test");
    EXPECT_EQ(second.region, "eu-west-3");
    EXPECT_TRUE(second.useDualStack);
    EXPECT_FALSE(second.useFIPS);
    // The second host proves that the resolver is fetched at the call, though |resolve| was made
    // while the first was set.
    EXPECT_EQ(resolve(second).url()->absoluteString(), "https://second.example.test/eu-west-3");
}

TEST(OperationHelpers, PathSetAndEmptyOutput) {
    // The path stays "/" although every parameter is set.
    EXPECT_EQ(rootPathProvider<Params>(Params{"https://x.example.test", "r", true, true}), "/");
    // The duplicate "sigv4" collapses, since the result is a set.
    EXPECT_EQ(makeStringSet({"sigv4", "none", "sigv4"}), (std::set<std::string>{"none", "sigv4"}));
    // A body that never ends: reading it would never return.
    auto open = std::make_shared<clientruntime::BufferedStream>(clientruntime::Data{'x'}, false);
    auto response = std::make_shared<clientruntime::HTTPResponse>(
        clientruntime::Headers(),
        static_cast<clientruntime::HTTPStatusCode>(200),
        clientruntime::ByteStream::stream(open));
    (void)platform::async::syncWait(emptyOutputReader<EmptyOutput>(response));
    // The byte put in at the start is still there, so the reader made its output without consuming
    // the stream.
    EXPECT_EQ(open->read(1), clientruntime::Data{'x'}) << "the body was left unread";
}

} // namespace
} // namespace clients::runners::operationhelperstest
