// One whole operation ("Greet" of tests/support/GreetingClient.h: context, interceptors, JSON body, endpoint rules,
// no-auth scheme, retry strategy, SdkHttpClient) round trip over loopback TLS to the simulator, on each engine,
// against a plain libcurl POST of the same bytes with the same headers to the same route over one kept
// connection. Each iteration times 10 sequential calls of both sides in the same run and reports libcurl's time
// over the operation's as "ratio" (below 1: what the pipeline and the engine cost over the bare transfer).
#include "clientruntime/CRTClientEngine.h"
#include "clientruntime/CRTClientTLSOptions.h"
#include "clientruntime/Plugins.h"
#include "clientruntime/URLSessionTLSOptions.h"

#include "support/GreetingClient.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/Bundle.h"
#include "platform/testing/Simulator.h"
#include "platform/testing/TempFolder.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

using namespace greeting;
using ::testsupport::Simulator;
using Clock = std::chrono::steady_clock;

constexpr int kCalls = 10;
constexpr const char *kAnswer = R"([{"status": 200, "json": {"greeting": "hello, Ada", "count": 3}}])";

// The simulator's CA as the main bundle's DER resource "sim-ca", once.
void trustSimulator() {
    static testsupport::TempFolder folder;
    static const bool done = [] {
        const std::string command = "openssl x509 -in " + Simulator::shared().caFile().string() +
                                    " -outform der -out " + (folder.path() / "sim-ca.der").string();
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error(command);
        }
        platform::foundation::Bundle::setMain(
            std::make_shared<platform::foundation::Bundle>(platform::foundation::Bundle::Info{}, folder.path()));
        return true;
    }();
    (void)done;
}

std::shared_ptr<GreetingClient> makeClient(bool commonRuntime) {
    trustSimulator();
    auto configuration = ClientConfigDefaultsProvider::httpClientConfiguration();
    std::shared_ptr<Plugin> http;
    if (commonRuntime) {
        const std::filesystem::path ca = Simulator::shared().caFile();
        configuration->setTlsConfiguration(
            std::make_shared<CRTClientTLSOptions>(ca.parent_path().string(), ca.string()));
        http =
            std::make_shared<DefaultHttpClientPlugin>(std::make_shared<CRTClientEngine>(*configuration), configuration);
    } else {
        configuration->setTlsConfiguration(std::make_shared<URLSessionTLSOptions>("sim-ca"));
        http = std::make_shared<DefaultHttpClientPlugin>(configuration);
    }
    ClientBuilder<GreetingClient> builder({std::make_shared<DefaultClientPlugin>()});
    builder.withPlugin(http);
    auto client = platform::async::syncWait(builder.build());
    client->config->simPort = std::to_string(Simulator::shared().port());
    return client;
}

std::size_t discard(char *, std::size_t size, std::size_t count, void *) {
    return size * count;
}

// The same request as the operation sends: its body (token included) and headers.
double curlSeconds(CURL *easy, const std::string &body) {
    curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(easy, CURLOPT_URL, Simulator::shared().url("/svc/greet").c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, Simulator::shared().caFile().c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    const auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
        long status = 0;
        if (curl_easy_perform(easy) != CURLE_OK ||
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
            curl_slist_free_all(headers);
            throw std::runtime_error("a libcurl POST failed");
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    curl_slist_free_all(headers);
    return seconds;
}

void BM_OperationRoundTripRatio(benchmark::State &state) {
    const bool commonRuntime = state.range(0) == 1;
    state.SetLabel(commonRuntime ? "common-runtime engine" : "URL-session engine");
    double ours = 0;
    double peer = 0;
    CURL *easy = curl_easy_init();
    try {
        auto client = makeClient(commonRuntime);
        for (auto _ : state) {
            state.PauseTiming();
            Simulator::shared().reset();
            Simulator::shared().script("POST", "/svc/greet", kAnswer, true);
            state.ResumeTiming();
            const auto start = Clock::now();
            for (int i = 0; i < kCalls; ++i) {
                if (platform::async::syncWait(client->greet({"Ada", 3, "token"})).count != 3) {
                    throw std::runtime_error("the operation decoded no count");
                }
            }
            ours += std::chrono::duration<double>(Clock::now() - start).count();
            state.PauseTiming();
            const std::string body = *Simulator::shared().requests().front().find("body")->ifString();
            state.ResumeTiming();
            peer += curlSeconds(easy, body);
        }
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
    }
    curl_easy_cleanup(easy);
    state.SetItemsProcessed(state.iterations() * kCalls);
    state.counters["ratio"] = ours > 0 ? peer / ours : 0;
}
BENCHMARK(BM_OperationRoundTripRatio)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
