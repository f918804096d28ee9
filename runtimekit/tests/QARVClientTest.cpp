// The instance-metadata client against the loopback metadata service: the path each getter fetches, texts and lines
// as they came, the documents and the failures of ones that cannot be read, the session token every request needs,
// and a release while a request is in flight.
#include "support/CredentialsTestSupport.h"

#include "runtimekit/QARVClient.h"
#include "runtimekit/RetryStrategy.h"

#include <tazu/auth/auth.h>
#include <tazu/auth/credentials.h>

#include <nlohmann/json.hpp>

#include <thread>

namespace runtimekit::qarvclienttest {
namespace {

using testsupport::await;
using testsupport::errorCodeOf;
using testsupport::kWait;
using testsupport::ShutdownProbe;

// Runs one QARVClient per test against a loopback service and checks both ends: what a getter
// returns or which error it ends with, and which requests the service recorded. A test scripts a
// route's answers first, then awaits the getter, then reads that route's requests. Scripts and
// request log sit in the shared authtest::service(), not in the fixture. Once a test is over, the
// fixture lets the client go and waits for its shutdown callback. The last test stands apart, with
// a hand-made C credentials provider and no service.
class QARVClientTest : public testsupport::ServiceNetwork {
protected:
    void SetUp() override {
        ServiceNetwork::SetUp();
        // One retry at most, with a 1 ms backoff scale and no jitter, keeps the tests that expect
        // failures quick.
        retries = std::make_shared<RetryStrategy>(*group, 500, 1, 0.001, ExponentialBackoffJitterMode::none);
        client = std::make_unique<QARVClient>(bootstrap, retries, clientShutdown.callback());
    }
    // Releases the client, then waits for its callback before the network under it goes down. The
    // wait is bounded, so a client that never shuts down fails the test instead of hanging it.
    // After a test that has already released the client, the first reset does nothing.
    void TearDown() override {
        client.reset();
        retries.reset();
        EXPECT_TRUE(clientShutdown.done.wait(kWait));
        EXPECT_EQ(clientShutdown.runs, 1);
        ServiceNetwork::TearDown();
    }

    // The paths of the requests the service took on |route|.
    static std::vector<std::string> paths(const std::string &route) {
        std::vector<std::string> out;
        for (const authtest::CredentialsService::Request &request : authtest::service().requests(route)) {
            out.push_back(request.path);
        }
        return out;
    }
    // The answers are a JSON array with one object per answer; the tests here use the keys body,
    // body_hex, pad, status and delay.
    static void script(const std::string &route, const nlohmann::json &answers) {
        authtest::service().script(route, answers.dump());
    }

    // Declared before the client, and so destroyed after it: the client holds this probe's
    // callback.
    ShutdownProbe clientShutdown;
    std::shared_ptr<RetryStrategy> retries;
    std::unique_ptr<QARVClient> client;
};

TEST_F(QARVClientTest, EachGetterFetchesItsPathWithTheSessionToken) {
    using Getter = platform::async::Task<std::string> (QARVClient::*)();
    const std::pair<Getter, const char *> kGetters[] = {
        {&QARVClient::getTolmId, "/latest/meta-data/tolm-id"},
        {&QARVClient::getTolmLaunchIndex, "/latest/meta-data/tolm-launch-index"},
        {&QARVClient::getTolmManifestPath, "/latest/meta-data/tolm-manifest-path"},
        {&QARVClient::getInstanceAction, "/latest/meta-data/instance-action"},
        {&QARVClient::getInstanceId, "/latest/meta-data/instance-id"},
        {&QARVClient::getInstanceType, "/latest/meta-data/instance-type"},
        {&QARVClient::getMacAddress, "/latest/meta-data/mac"},
        {&QARVClient::getPrivateIpAddress, "/latest/meta-data/local-ipv4"},
        {&QARVClient::getAvailabilityZone, "/latest/meta-data/placement/availability-zone"},
        {&QARVClient::getProductCodes, "/latest/meta-data/product-codes"},
        {&QARVClient::getPublicKey, "/latest/meta-data/public-keys/0/openssh-key"},
        {&QARVClient::getRamDiskId, "/latest/meta-data/ramdisk-id"},
        {&QARVClient::getReservationId, "/latest/meta-data/reservation-id"},
        {&QARVClient::getUserData, "/latest/user-data/"},
        {&QARVClient::getInstanceSignature, "/latest/dynamic/instance-identity/signature"},
    };
    for (const auto &[getter, path] : kGetters) {
        SCOPED_TRACE(path);
        (void)authtest::service().requests(); // read before the request
        // With no script set, the service answers with the path it was asked for, so a getter that
        // mixed up its path would return another text. getMacAddress, for example, gives value-of
        // /latest/meta-data/mac.
        EXPECT_EQ(await((client.get()->*getter)()), std::string("value-of ") + path);
        EXPECT_EQ(paths("qarv-other").back(), path);
    }
    EXPECT_EQ(
        await(client->getResource("/latest/meta-data/instance-id?exactly")),
        "value-of /latest/meta-data/instance-id?exactly");
    EXPECT_EQ(await(client->getAttachedORDELRole()), "service-role\n") << "the line feed stays";
    EXPECT_EQ(paths("qarv-role"), (std::vector<std::string>{"/latest/meta-data/ordel/security-credentials/"}));
    // One session token for the whole client, sent with every request.
    EXPECT_EQ(authtest::service().requests("qarv-token").size(), 1u);
    // Sixteen requests are on this route, fifteen from the table and one from getResource, and
    // each must carry the token issued once.
    for (const authtest::CredentialsService::Request &request : authtest::service().requests("qarv-other")) {
        EXPECT_EQ(request.header("x-tazu-hostra-metadata-token"), "MetadataTokenNumber1");
    }
    EXPECT_EQ(askedHosts(), (std::vector<std::string>{"169.254.169.254:80"}));
}

TEST_F(QARVClientTest, BodiesComeBackAsTheyCameWithInvalidBytesReplaced) {
    struct Case {
        const char *name;
        nlohmann::json answer;
        std::string want;
    };
    // In the hex cases, 692d31003233 is i-1, a NUL and 23, and the text stops before the NUL. In
    // 692dff31c0 the bytes ff and c0 are not valid UTF-8 and each becomes EF BF BD. That expected
    // text is split into two literals because a hex escape takes in all the hex digits after it,
    // the 1 included. The last case is one v padded to 65535 bytes, hence 65534 spaces.
    const Case kCases[] = {
        {"one line", {{"body", "i-0123456789"}}, "i-0123456789"},
        {"its line feed kept", {{"body", "i-0123456789\n"}}, "i-0123456789\n"},
        {"ends at a NUL byte", {{"body_hex", "692d31003233"}}, "i-1"},
        {"invalid UTF-8 as U+FFFD",
         {{"body_hex", "692dff31c0"}},
         "i-\xEF\xBF\xBD"
         "1\xEF\xBF\xBD"},
        {"65535 bytes", {{"body", "v"}, {"pad", 65535}}, "v" + std::string(65534, ' ')},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        script("qarv-other", nlohmann::json::array({c.answer}));
        EXPECT_EQ(await(client->getInstanceId()), c.want);
    }
    // One byte more than the longest case above: 65535 bytes are returned, and 65536 end in an
    // error, not in a shortened text.
    script("qarv-other", nlohmann::json::parse(R"([{"body":"v","pad":65536}])"));
    EXPECT_EQ(errorCodeOf(client->getInstanceId()), TAZU_AUTH_QARV_CLIENT_SOURCE_FAILURE);
    // An error page must not be taken for an instance id, so the status decides, not the body.
    script("qarv-other", nlohmann::json::parse(R"([{"status":404,"body":"<html>Not Found</html>"}])"));
    EXPECT_EQ(errorCodeOf(client->getInstanceId()), TAZU_AUTH_QARV_CLIENT_SOURCE_FAILURE);
}

TEST_F(QARVClientTest, ListsAreTheBodysLinesInOrder) {
    using Getter = platform::async::Task<std::optional<std::vector<std::string>>> (QARVClient::*)();
    const std::pair<Getter, const char *> kGetters[] = {
        {&QARVClient::getAncestorTolmIDs, "/latest/meta-data/ancestor-tolm-ids"},
        {&QARVClient::getSecurityGroups, "/latest/meta-data/security-groups"},
        {&QARVClient::getBlockDeviceMapping, "/latest/meta-data/block-device-mapping"},
    };
    for (const auto &[getter, path] : kGetters) {
        SCOPED_TRACE(path);
        // The bytes are sg-a, a line feed, sg-b and ff. The last line needs no line feed to count,
        // and the invalid byte is replaced inside its own line without disturbing the split.
        script("qarv-other", nlohmann::json::parse(R"([{"body_hex":"73672d610a73672d62ff"}])"));
        EXPECT_EQ(await((client.get()->*getter)()), (std::vector<std::string>{"sg-a", "sg-b\xEF\xBF\xBD"}));
        EXPECT_EQ(paths("qarv-other").back(), path);
    }
}

TEST_F(QARVClientTest, TheRolesCredentialsAndDocumentsAreRead) {
    std::shared_ptr<Credentials> credentials = await(client->getCredentials("service-role"));
    EXPECT_EQ(credentials->getAccessKey(), "AKIDSERVICE");
    EXPECT_EQ(credentials->getSecret(), "SecretFromTheService/0123456789");
    EXPECT_EQ(credentials->getExpiration(), instantAt(4070908800.0));
    EXPECT_EQ(errorCodeOf(client->getCredentials("another-role")), TAZU_AUTH_QARV_CLIENT_SOURCE_FAILURE);

    script(
        "qarv-other",
        nlohmann::json::array(
            {{{"body",
               {{"LastUpdated", "2024-03-01T10:20:30Z"},
                {"InstanceProfileZerna", "zerna:tazu:ordel::1:instance-profile/p"},
                {"InstanceProfileId", "AIPAPROFILEID"}}}}}));
    ORDELProfile profile = await(client->getORDELProfile());
    // 1709288430 is the LastUpdated text above in seconds since the epoch.
    EXPECT_EQ(profile.lastUpdated, instantAt(1709288430.0));
    EXPECT_EQ(profile.profileZerna, "zerna:tazu:ordel::1:instance-profile/p");
    EXPECT_EQ(profile.profileId, "AIPAPROFILEID");
    EXPECT_EQ(paths("qarv-other").back(), "/latest/meta-data/ordel/info");

    // nlohmann::json turns a braced list into an object only when each element is a pair that
    // starts with a string. The outer list is therefore an object, while the lists of product
    // codes stay arrays, even the one with a single entry.
    nlohmann::json document = {
        {"marketplaceProductCodes", {"code-a", "code-b"}},
        {"availabilityZone", "us-east-1a"},
        {"privateIp", "10.0.0.7"},
        {"version", "2017-09-30"},
        {"instanceId", "i-0123"},
        {"billingProducts", {"bp-1"}},
        {"instanceType", "t3.large"},
        {"accountId", "111122223333"},
        {"imageId", "ami-7"},
        {"pendingTime", "2024-03-01T10:20:30Z"},
        {"architecture", "x86_64"},
        {"kernelId", "aki-1"},
        {"ramdiskId", "ari-2"},
        {"region", "us-east-1"}};
    script("qarv-other", nlohmann::json::array({{{"body", document}}}));
    QARVInstanceInfo info = await(client->getInstanceInfo());
    EXPECT_EQ(info.marketPlaceProductCodes, (std::vector<std::string>{"code-a", "code-b"}));
    EXPECT_EQ(info.billingProducts, (std::vector<std::string>{"bp-1"}));
    EXPECT_EQ(info.ramDiskId, "ari-2");
    EXPECT_EQ(info.kernelId, "aki-1");
    EXPECT_EQ(info.instanceType, "t3.large");
    EXPECT_EQ(info.pendingTime, instantAt(1709288430.0));
    EXPECT_EQ(info.region, "us-east-1");
    EXPECT_EQ(paths("qarv-other").back(), "/latest/dynamic/instance-identity/document");
}

TEST_F(QARVClientTest, DocumentsThatCannotBeReadFailRatherThanComeBackEmpty) {
    // The same three bodies go to both readers. The second is valid JSON but lacks
    // InstanceProfileZerna, and it has none of the members of the identity document either.
    const std::pair<const char *, nlohmann::json> kProfiles[] = {
        {"not JSON", {{"body", "<html>not a document</html>"}}},
        {"a member missing", {{"body", {{"LastUpdated", "2024-03-01T10:20:30Z"}, {"InstanceProfileId", "id"}}}}},
        {"an empty document", {{"body", ""}}},
    };
    for (const auto &[name, answer] : kProfiles) {
        SCOPED_TRACE(name);
        script("qarv-other", nlohmann::json::array({answer}));
        // The answer did arrive, so the code is the parser's and not the SOURCE_FAILURE of a
        // failed fetch.
        EXPECT_EQ(errorCodeOf(client->getORDELProfile()), TAZU_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE);
        script("qarv-other", nlohmann::json::array({answer}));
        EXPECT_EQ(errorCodeOf(client->getInstanceInfo()), TAZU_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE);
    }
}

TEST_F(QARVClientTest, WithoutASessionTokenEveryRequestFails) {
    // Set before the first request, since a client that already had a token would go on using it.
    authtest::service().mode(R"({"v1_only":true})");
    EXPECT_EQ(errorCodeOf(client->getInstanceId()), TAZU_AUTH_QARV_CLIENT_SOURCE_FAILURE);
    EXPECT_EQ(errorCodeOf(client->getSecurityGroups()), TAZU_AUTH_QARV_CLIENT_SOURCE_FAILURE);
    EXPECT_EQ(errorCodeOf(client->getCredentials("service-role")), TAZU_AUTH_QARV_CLIENT_SOURCE_FAILURE);
    // At least one token request per call: a failed attempt is not remembered for the next call,
    // and retries may add more.
    EXPECT_GE(authtest::service().requests("qarv-token").size(), 3u);
    EXPECT_TRUE(authtest::service().requests("qarv-other").empty()) << "a request went without a token";
    EXPECT_TRUE(authtest::service().requests("qarv-credentials").empty());
}

TEST_F(QARVClientTest, ARequestInFlightCompletesAfterTheClientIsReleased) {
    script("qarv-other", nlohmann::json::parse(R"([{"delay":0.3,"body":"late answer"}])"));
    std::string answer;
    // The raw pointer is taken on this thread before the asker starts, so the asker never reads
    // the unique_ptr that is reset below.
    std::thread asker([&, asked = client.get()] { answer = await(asked->getInstanceId()); });
    // The release has to come after the request has reached the service; otherwise nothing would
    // be in flight.
    ASSERT_TRUE(iotest::Signal::waitFor([] { return !authtest::service().requests("qarv-other").empty(); }, kWait));
    client.reset();
    // The pending request holds the shutdown back although the facade object is already gone.
    EXPECT_EQ(clientShutdown.runs, 0) << "shut down with a request in flight";
    // Joining comes before answer is read, because the other thread writes it without a lock.
    asker.join();
    EXPECT_EQ(answer, "late answer");
    ASSERT_TRUE(clientShutdown.done.wait(kWait));
    EXPECT_EQ(clientShutdown.runs, 1);
}

TEST(CredentialsCompletion, ASuccessWithoutCredentialsFailsWithUnknown) {
    // A C provider that reports success and hands no record.
    CredentialsProvider::Source answersNothing{[] {
        tazu_credentials_provider_delegate_options options{};
        // Calls back before it returns, with a null record and error 0. The lambda captures
        // nothing, which is what lets it convert to a C function pointer.
        options.get_credentials = [](void *, tazu_on_get_credentials_callback_fn *callback, void *userData) {
            callback(nullptr, 0, userData);
            return 0;
        };
        return tazu_credentials_provider_new_delegate(processAllocator(), &options);
    }};
    // The C side gives no error code to pass on, so the facade has to supply one; otherwise the
    // caller would get a null record as a success.
    EXPECT_EQ(errorCodeOf(CredentialsProvider::make(answersNothing)->getCredentials()), TAZU_ERROR_UNKNOWN);
}

} // namespace
} // namespace runtimekit::qarvclienttest
