#include "clientruntime/Plugins.h"
#include "clientruntime/URLSessionHTTPClient.h"
#include "clientruntime/URLSessionTLSOptions.h"

#include "support/GreetingClient.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/Bundle.h"
#include "platform/testing/Python.h"
#include "platform/testing/Simulator.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace greeting {

using ::testsupport::Simulator;

// The simulator's CA as the DER resource "sim-ca" of a test bundle made the main one, once.
std::shared_ptr<HttpClientConfiguration> simulatorConfiguration() {
    static testsupport::TempFolder folder;
    static const bool made = [] {
        const std::string command = "openssl x509 -in " + Simulator::shared().caFile().string() +
                                    " -outform der -out " + (folder.path() / "sim-ca.der").string();
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        platform::foundation::Bundle::setMain(
            std::make_shared<platform::foundation::Bundle>(platform::foundation::Bundle::Info{}, folder.path()));
        return true;
    }();
    (void)made;
    auto configuration = ClientConfigDefaultsProvider::httpClientConfiguration();
    configuration->setTlsConfiguration(std::make_shared<URLSessionTLSOptions>("sim-ca"));
    configuration->setSocketTimeout(20);
    return configuration;
}

std::shared_ptr<Client> urlSessionClient() {
    ClientBuilder<Client> builder({std::make_shared<DefaultClientPlugin>()});
    builder.withPlugin(std::make_shared<DefaultHttpClientPlugin>(simulatorConfiguration()));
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

TEST_F(OperationEndToEnd, UrlSessionRetriesA503AndACutBodyThenDecodesTheOutput) {
    auto client = urlSessionClient();
    ASSERT_TRUE(dynamic_cast<URLSessionHTTPClient *>(client->config->httpClientEngine().get()));
    Simulator::shared().script(
        "POST",
        "/svc/greet",
        R"([{"status": 503, "json": {"__type": "Busy", "message": "try later"}},
            {"status": 200, "json": {"greeting": "this answer is cut short"}, "cut": true},
            {"status": 200, "json": {"greeting": "hello, Ada", "count": 3}}])");
    const GreetOutput output = platform::async::syncWait(client->greet({"Ada", 3, std::nullopt}));
    EXPECT_EQ(output.greeting, "hello, Ada");
    EXPECT_EQ(output.count, 3);

    const auto requests = Simulator::shared().requests();
    ASSERT_EQ(requests.size(), 3u);
    // One token for the call, made before the first attempt and sent with each.
    const std::string first = *requests[0].find("body")->ifString();
    const auto token = first.substr(first.find("\"clientToken\":\"") + 15, 36);
    expectJsonBodies(requests, R"({"name": "Ada", "count": 3, "clientToken": ")" + token + "\"}");
    for (const auto &request : requests) {
        expectHeaders(request, first.size());
    }
    // The first token comes at once (no rate limiter in the standard mode); the retries wait the back-off.
    std::lock_guard hold(client->sleeps->mutex);
    ASSERT_EQ(client->sleeps->seconds.size(), 3u);
    EXPECT_EQ(client->sleeps->seconds[0], 0.0);
    EXPECT_GE(client->sleeps->seconds[1], 0.0);
    EXPECT_LE(client->sleeps->seconds[1], 1.0);
    EXPECT_GE(client->sleeps->seconds[2], 0.0);
    EXPECT_LE(client->sleeps->seconds[2], 2.0);
}

TEST_F(OperationEndToEnd, UrlSessionFailsA400AtOnceWithTheDeserialisersError) {
    auto client = urlSessionClient();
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

} // namespace
