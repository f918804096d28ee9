#include "clientruntime/CRTClientEngine.h"
#include "clientruntime/CRTClientTLSOptions.h"
#include "clientruntime/Plugins.h"
#include "clientruntime/URLSessionHTTPClient.h"
#include "clientruntime/URLSessionTLSOptions.h"

#include "runtimekit/CommonRunTimeError.h"

#include "support/BundleResources.h"
#include "support/GreetingClient.h"

#include "platform/async/SyncWait.h"
#include "platform/testing/Python.h"
#include "platform/testing/Simulator.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace greeting {

using ::testsupport::Simulator;

enum class Engine { urlSession, commonRuntime };

// A client whose engine DefaultHttpClientPlugin sets: the URL-session engine trusting the simulator's CA as the DER
// resource "sim-ca" of the test bundle, or the common-runtime engine trusting it through CRTClientTLSOptions.
std::shared_ptr<GreetingClient> simulatorClient(Engine engine) {
    using Resources = ::testsupport::BundleResources;
    static const bool converted = [] {
        Resources::run(
            "openssl x509 -in " + Simulator::shared().caFile().string() + " -outform der -out " +
            Resources::shared().file("sim-ca.der").string());
        return true;
    }();
    (void)converted;
    auto configuration = ClientConfigDefaultsProvider::httpClientConfiguration();
    configuration->setSocketTimeout(20);
    std::shared_ptr<Plugin> http;
    if (engine == Engine::urlSession) {
        configuration->setTlsConfiguration(std::make_shared<URLSessionTLSOptions>("sim-ca"));
        http = std::make_shared<DefaultHttpClientPlugin>(configuration);
    } else {
        const std::filesystem::path ca = Simulator::shared().caFile();
        configuration->setTlsConfiguration(
            std::make_shared<CRTClientTLSOptions>(ca.parent_path().string(), ca.string()));
        http =
            std::make_shared<DefaultHttpClientPlugin>(std::make_shared<CRTClientEngine>(*configuration), configuration);
    }
    ClientBuilder<GreetingClient> builder({std::make_shared<DefaultClientPlugin>()});
    builder.withPlugin(http);
    auto client = platform::async::syncWait(builder.build());
    client->config->simPort = std::to_string(Simulator::shared().port());
    return client;
}

// The recorded bodies, each equal to |want| under Python's json.
void expectJsonBodies(const Simulator::Value::Array &requests, const std::string &want) {
    std::string input = want + "\n";
    for (const auto &request : requests) {
        input += *request.find("body")->ifString() + "\n";
    }
    const auto python = testsupport::runPython(
        "import json, sys\n"
        "lines = open(sys.argv[1]).read().split('\\n')[:-1]\n"
        "want = json.loads(lines[0])\n"
        "print(all(json.loads(line) == want for line in lines[1:]))\n",
        input);
    ASSERT_EQ(python.status, 0);
    EXPECT_EQ(python.out, "True\n") << input;
}

void expectHeaders(const Simulator::Value &request, std::size_t bodyLength) {
    int hosts = 0;
    for (const auto &pair : *request.find("headers")->ifArray()) {
        hosts += strcasecmp(pair.ifArray()->at(0).ifString()->c_str(), "Host") == 0 ? 1 : 0;
    }
    EXPECT_EQ(hosts, 1);
    EXPECT_EQ(Simulator::header(request, "Host").substr(0, 9), "localhost");
    EXPECT_EQ(Simulator::header(request, "Content-Type"), "application/json");
    EXPECT_EQ(Simulator::header(request, "Content-Length"), std::to_string(bodyLength));
    EXPECT_EQ(*request.find("method")->ifString(), "POST");
    EXPECT_EQ(*request.find("path")->ifString(), "/svc/greet");
}

} // namespace greeting

namespace {

using namespace greeting;

class OperationEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { Simulator::shared().reset(); }
};

// Each engine: a 503, then on the URL-session engine an answer cut mid-body, then 200 with a JSON body.
TEST_F(OperationEndToEnd, RetriesWhatItClassifiesThenDecodesTheOutput) {
    struct Case {
        const char *name;
        Engine engine;
        const char *answers;
        std::size_t attempts;
    };
    const Case cases[] = {
        {"URL session",
         Engine::urlSession,
         R"([{"status": 503, "json": {"__type": "Busy", "message": "try later"}},
             {"status": 200, "json": {"greeting": "this answer is cut short"}, "cut": true},
             {"status": 200, "json": {"greeting": "hello, Ada", "count": 3}}])",
         3},
        {"common runtime",
         Engine::commonRuntime,
         R"([{"status": 503, "json": {"__type": "Busy", "message": "try later"}},
             {"status": 200, "json": {"greeting": "hello, Ada", "count": 3}}])",
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Simulator::shared().reset();
        auto client = simulatorClient(c.engine);
        Simulator::shared().script("POST", "/svc/greet", c.answers);
        const GreetOutput output = platform::async::syncWait(client->greet({"Ada", 3, std::nullopt}));
        EXPECT_EQ(output.greeting, "hello, Ada");
        EXPECT_EQ(output.count, 3);

        const auto requests = Simulator::shared().requests();
        ASSERT_EQ(requests.size(), c.attempts);
        // One token for the call, made before the first attempt and sent with each.
        const std::string first = *requests[0].find("body")->ifString();
        const auto token = first.substr(first.find("\"clientToken\":\"") + 15, 36);
        expectJsonBodies(requests, R"({"name": "Ada", "count": 3, "clientToken": ")" + token + "\"}");
        for (const auto &request : requests) {
            expectHeaders(request, first.size());
        }
        // The first token comes at once (no rate limiter in the standard mode); the retries wait the back-off.
        std::lock_guard hold(client->sleeps->mutex);
        const std::vector<double> &sleeps = client->sleeps->seconds;
        ASSERT_EQ(sleeps.size(), c.attempts);
        EXPECT_EQ(sleeps[0], 0.0);
        for (std::size_t retry = 1; retry < sleeps.size(); ++retry) {
            EXPECT_GE(sleeps[retry], 0.0);
            EXPECT_LE(sleeps[retry], static_cast<double>(retry));
        }
    }
}

TEST_F(OperationEndToEnd, FailsA400AtOnceWithTheDeserialisersError) {
    for (Engine engine : {Engine::urlSession, Engine::commonRuntime}) {
        SCOPED_TRACE(engine == Engine::urlSession ? "URL session" : "common runtime");
        Simulator::shared().reset();
        auto client = simulatorClient(engine);
        Simulator::shared().script(
            "POST", "/svc/greet", R"([{"status": 400, "json": {"__type": "BadName", "message": "no such name"}}])");
        try {
            (void)platform::async::syncWait(client->greet({"", 0, "given-token"}));
            ADD_FAILURE() << "a 400 succeeded";
        } catch (const UnknownHTTPServiceError &error) {
            EXPECT_EQ(error.typeName(), "BadName");
            EXPECT_EQ(error.message(), "no such name");
            EXPECT_EQ(rawValue(error.httpResponse()->statusCode()), 400);
        }
        const auto requests = Simulator::shared().requests();
        ASSERT_EQ(requests.size(), 1u);
        expectJsonBodies(requests, R"({"name": "", "count": 0, "clientToken": "given-token"})");
        std::lock_guard hold(client->sleeps->mutex);
        EXPECT_EQ(client->sleeps->seconds, std::vector<double>{0.0});
    }
}

// The common-runtime engine's errors are not classified, so a body cut short fails the call at its first attempt.
TEST_F(OperationEndToEnd, ACutOnTheCommonRuntimeEngineIsNotRetried) {
    auto client = simulatorClient(Engine::commonRuntime);
    Simulator::shared().script(
        "POST",
        "/svc/greet",
        R"([{"status": 200, "json": {"greeting": "cut short"}, "cut": true},
            {"status": 200, "json": {"greeting": "never asked for"}}])");
    EXPECT_THROW(
        (void)platform::async::syncWait(client->greet({"Ada", 1, std::nullopt})), runtimekit::CommonRunTimeError);
    EXPECT_EQ(Simulator::shared().requests().size(), 1u);
}

} // namespace
