// The user pool's InitiateAuth against a hostile loopback peer (support/hostile_peer.py), on both engines: huge and
// endless bodies, a huge string member, slow and silent peers, cut connections, endless headers and redirects. Each
// row ends by itself with its error within its bound, and the client's peak memory during the row stays under a
// stated ceiling (read from /proc/self/status, its peak reset before each row).

#include "clients/userpool/OstrelIdentityProviderClient.h"

#include "clientruntime/CRTClientEngine.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/HttpClientConfiguration.h"
#include "runtimekit/CommonRunTimeError.h"
#include "sdkruntime/TazuRetryErrorInfoProvider.h"

#include "support/Clients.h"

#include "platform/async/SyncWait.h"
#include "platform/core/CallbackGuard.h"
#include "platform/net/UrlError.h"
#include "platform/testing/LoopbackServerProcess.h"
#include "platform/testing/TempFolder.h"
#include "platform/testing/UnusedPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace clients::userpool::hostilepeertest {
namespace {

using namespace clients::userpool::testing;
using Config = OstrelIdentityProviderClientConfiguration;
using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// The bounds the rows run under: a 2 s window below 100 bytes a second, a 4 MiB body ceiling. The peer sends up to
// 64 MiB where it can, so a client that kept it all would pass the memory ceiling many times over.
constexpr double kWindowSeconds = 2;
constexpr std::size_t kBodyCeiling = std::size_t{4} << 20;
// Of the peak resident size during a row over the resident size before it; the sanitizers' own bookkeeping of what
// was read and freed counts too.
constexpr long kMemoryCeilingKiB = 48 * 1024;

class Peer {
public:
    static Peer &shared() {
        static Peer peer;
        return peer;
    }
    [[nodiscard]] bool started() const { return process_.started(); }
    [[nodiscard]] std::uint16_t port() const { return port_; }
    // How many requests named |clientId| it read.
    [[nodiscard]] int requests(const std::string &clientId) const {
        std::ifstream in(record_);
        int count = 0;
        for (std::string line; std::getline(in, line);) {
            count += line == clientId ? 1 : 0;
        }
        return count;
    }

private:
    Peer()
        : port_(::testsupport::unusedLoopbackPort()),
          process_(
              QUORVEL_PYTHON,
              {"python3", USERPOOL_TEST_SUPPORT_DIR "/hostile_peer.py", std::to_string(port_), record_.string()},
              port_) {}

    ::testsupport::TempFolder folder_;
    std::filesystem::path record_ = folder_.path() / "record";
    std::uint16_t port_;
    ::testsupport::LoopbackServerProcess process_;
};

long statusKiB(const std::string &field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

// Resets the peak resident size to the current one.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::string textOf(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::net::UrlError &url) {
        return url.description() + " (" + url.detail() + ")";
    } catch (const std::exception &) {
        return platform::core::describeFailure(std::current_exception());
    }
}

enum class Ends { answer, ceiling, timeout, cut, head, redirect };

struct Row {
    const char *clientId;
    Ends ends;
    seconds bound;
    // In the error's text (description and detail).
    const char *says = "";
};

OstrelIdentityProviderClient client(bool crtEngine, std::uint16_t port, std::int64_t retries = 0) {
    auto http = std::make_shared<clientruntime::HttpClientConfiguration>();
    http->setSocketTimeout(kWindowSeconds);
    http->setMaximumResponseBodyBytes(kBodyCeiling);
    Config::Settings settings{
        .tazuCredentialIdentityResolver = staticCredentials(),
        .ignoreConfiguredEndpointURLs = true,
        .region = "us-east-1",
        .signingRegion = "us-east-1",
        .retryStrategyOptions = retriesWithoutWaiting(retries),
        .endpoint = "http://127.0.0.1:" + std::to_string(port),
        .httpClientConfiguration = http,
    };
    if (crtEngine) {
        settings.httpClientEngine = std::make_shared<clientruntime::CRTClientEngine>(*http);
    }
    return OstrelIdentityProviderClient(Config::make(std::move(settings)));
}

InitiateAuthInput renewal(const std::string &clientId) {
    return InitiateAuthInput{
        .authFlow = OstrelIdentityProviderClientTypes::AuthFlowType::refreshTokenAuth,
        .authParameters = {{{"REFRESH_TOKEN", "rt"}}},
        .clientId = clientId};
}

void runTable(bool crtEngine) {
    Peer &peer = Peer::shared();
    ASSERT_TRUE(peer.started());
    const Row rows[] = {
        {"ok", Ends::answer, seconds(10)},
        {"huge-length", Ends::ceiling, seconds(15), "ceiling of 4194304 bytes"},
        {"endless-chunked", Ends::ceiling, seconds(15), "ceiling of 4194304 bytes"},
        {"huge-string", Ends::ceiling, seconds(15), "ceiling of 4194304 bytes"},
        // Longer than the window, but at a normal rate: not cut.
        {"large-steady", Ends::answer, seconds(30)},
        {"slow-head", Ends::timeout, seconds(20)},
        {"slow-body", Ends::timeout, seconds(20)},
        {"silence", Ends::timeout, seconds(20)},
        {"cut-mid-body", Ends::cut, seconds(10)},
        {"reset-mid-body", Ends::cut, seconds(10)},
        {"endless-headers", Ends::head, seconds(15)},
        {"long-header-line", Ends::head, seconds(15)},
        {"redirect-301", Ends::redirect, seconds(10), "redirect 301 to http://127.0.0.1:"},
        {"redirect-307", Ends::redirect, seconds(10), "redirect 307 to http://127.0.0.1:"},
    };
    const OstrelIdentityProviderClient renewing = client(crtEngine, peer.port());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.clientId);
        resetPeak();
        const long before = statusKiB("VmRSS");
        const auto started = Clock::now();
        std::exception_ptr failure;
        std::optional<InitiateAuthOutput> output;
        try {
            output = platform::async::syncWait(renewing.initiateAuth(renewal(row.clientId)));
        } catch (...) {
            failure = std::current_exception();
        }
        const auto took = Clock::now() - started;
        const long grown = statusKiB("VmHWM") - before;
        EXPECT_LT(took, row.bound);
        EXPECT_LT(grown, kMemoryCeilingKiB) << "KiB";
        if (row.ends == Ends::answer) {
            ASSERT_FALSE(failure) << textOf(failure);
            ASSERT_TRUE(output && output->authenticationResult && output->authenticationResult->idToken);
            EXPECT_FALSE(output->authenticationResult->idToken->empty());
            continue;
        }
        ASSERT_TRUE(failure) << "it answered";
        const std::string text = textOf(failure);
        EXPECT_NE(text.find(row.says), std::string::npos) << text;
        const auto info = sdkruntime::TazuRetryErrorInfoProvider::errorInfo(failure);
        switch (row.ends) {
            case Ends::ceiling:
                EXPECT_THROW(std::rethrow_exception(failure), clientruntime::ClientError) << text;
                EXPECT_FALSE(info) << text;
                break;
            case Ends::timeout:
                ASSERT_TRUE(info) << text;
                EXPECT_EQ(info->errorType, clientruntime::RetryErrorType::transient) << text;
                EXPECT_TRUE(info->isTimeout) << text;
                break;
            case Ends::cut:
                ASSERT_TRUE(info) << text;
                EXPECT_EQ(info->errorType, clientruntime::RetryErrorType::transient) << text;
                EXPECT_FALSE(info->isTimeout) << text;
                break;
            case Ends::head:
                // The URL-session engine names the head; the common runtime's decoder refuses it as a protocol error.
                EXPECT_NE(text.find(crtEngine ? "TAZU_ERROR_HTTP_PROTOCOL_ERROR" : "response head"), std::string::npos)
                    << text;
                EXPECT_FALSE(info && info->isTimeout) << text;
                break;
            case Ends::redirect:
                EXPECT_NE(text.find("not followed"), std::string::npos) << text;
                break;
            case Ends::answer:
                break;
        }
    }
}

// A connection cut under the exchange, or refused, is transient: the standard strategy tries again.
void runRetries(bool crtEngine) {
    Peer &peer = Peer::shared();
    ASSERT_TRUE(peer.started());
    const int before = peer.requests("cut-mid-body");
    const OstrelIdentityProviderClient retrying = client(crtEngine, peer.port(), 2);
    EXPECT_ANY_THROW((void)platform::async::syncWait(retrying.initiateAuth(renewal("cut-mid-body"))));
    EXPECT_EQ(peer.requests("cut-mid-body") - before, 3) << "the first attempt and two retries";

    const std::uint16_t closed = ::testsupport::unusedLoopbackPort();
    const OstrelIdentityProviderClient refused = client(crtEngine, closed);
    try {
        (void)platform::async::syncWait(refused.initiateAuth(renewal("ok")));
        ADD_FAILURE() << "a closed port answered";
    } catch (...) {
        const auto info = sdkruntime::TazuRetryErrorInfoProvider::errorInfo(std::current_exception());
        ASSERT_TRUE(info) << textOf(std::current_exception());
        EXPECT_EQ(info->errorType, clientruntime::RetryErrorType::transient);
    }
}

TEST(HostilePeerOverTheURLSessionEngine, EveryRowEndsWithItsErrorInItsBoundAndMemory) {
    runTable(false);
}

TEST(HostilePeerOverTheCommonRuntimeEngine, EveryRowEndsWithItsErrorInItsBoundAndMemory) {
    runTable(true);
}

TEST(HostilePeerOverTheURLSessionEngine, CutAndRefusedConnectionsAreTriedAgain) {
    runRetries(false);
}

TEST(HostilePeerOverTheCommonRuntimeEngine, CutAndRefusedConnectionsAreTriedAgain) {
    runRetries(true);
}

} // namespace
} // namespace clients::userpool::hostilepeertest
