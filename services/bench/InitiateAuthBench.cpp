// A refresh-token InitiateAuth through the user-pool client, as the token service makes it, to the simulator's
// identity provider over loopback TLS, against libcurl POSTing the same bytes with the same headers and CA file on
// one easy handle: the ratio (libcurl's time over the client's) is what the client's pipeline costs beside the
// exchange itself. Allocations are counted per call in this process, on every thread.
#include "services/IdentityProvider.h"

#include "platform/async/CancellationToken.h"
#include "platform/async/SyncWait.h"
#include "platform/testing/AllocationCount.h"
#include "platform/testing/Simulator.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>

namespace {

using platform::foundation::Value;
using testsupport::Simulator;

struct Pool {
    std::string endpoint;
    std::string region;
    std::string clientId;
    std::string refreshToken;
};

// The reset comes before the token is issued, so the pool starts from a fresh simulator and the
// request list read later begins with this benchmark's own call. The strings are returned as
// copies and do not depend on the local |tokens|.
Pool signedIn() {
    auto &sim = Simulator::shared();
    sim.reset();
    const Value &identityProvider = *sim.ready().find("identityProvider");
    const Value tokens = sim.control("POST", "userpool/issue", Value::emptyObject());
    return {
        *identityProvider.find("endpoint")->ifString(),
        *identityProvider.find("region")->ifString(),
        *identityProvider.find("clientId")->ifString(),
        *tokens.find("RefreshToken")->ifString()};
}

// Returning the full byte count tells libcurl that the data was taken; a smaller number would fail
// the transfer. With no callback, libcurl would write the answer to stdout.
std::size_t discard(char *, std::size_t size, std::size_t count, void *) {
    return size * count;
}

void BM_InitiateAuthAgainstCurl(benchmark::State &state) {
    auto &sim = Simulator::shared();
    const Pool pool = signedIn();
    auto client = services::makeIdentityProviderClientFactory({pool.endpoint, sim.caFile()})(pool.region);
    services::TokenRenewalRequest input;
    input.authFlow = "REFRESH_TOKEN_AUTH";
    input.authParameters = std::map<std::string, std::string>{{"REFRESH_TOKEN", pool.refreshToken}};
    input.clientId = pool.clientId;
    // The first call also gives the bytes that libcurl sends.
    (void)platform::async::syncWait(client->initiateAuth(input, platform::async::CancellationToken::none()));
    // front() is the first request recorded since signedIn() reset the simulator. It is copied,
    // because the list it comes from is gone after this statement.
    const Value sent = sim.control("GET", "userpool/requests", Value()).find("requests")->ifArray()->front();
    const std::string body = *sent.find("body")->ifString();

    CURL *easy = curl_easy_init();
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/x-kexo-json-1.1");
    headers = curl_slist_append(headers, "X-Kexo-Target: TazuOstrelIdentityProviderService.InitiateAuth");
    const std::string url = pool.endpoint + "/";
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps this pointer and does not copy the bytes, so |body| must stay unchanged until
    // the last curlPost(). The header list must outlive the transfers too.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(easy, CURLOPT_CAINFO, sim.caFile().c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    // The asterisk turns off proxies for every host, so proxy settings in the environment cannot
    // divert the loopback request.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    auto curlPost = [&] {
        long status = 0;
        // By default curl_easy_perform returns CURLE_OK for HTTP error answers as well, so the
        // status needs its own check.
        if (curl_easy_perform(easy) != CURLE_OK ||
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
            throw std::runtime_error("libcurl's InitiateAuth failed");
        }
    };
    // An untimed first exchange: it pays for connecting and the TLS handshake, and the easy handle
    // can then reuse the connection in the loop.
    curlPost();

    using Clock = std::chrono::steady_clock;
    double ours = 0;
    double peer = 0;
    std::size_t ourAllocations = 0;
    for (auto _ : state) {
        // Read before the clock starts, and again after it stops, so the counting is not timed.
        // The difference is taken before curlPost(), which keeps libcurl's allocations out of it.
        const std::size_t before = testsupport::AllocationCount::everyThreadSoFar();
        auto start = Clock::now();
        auto output =
            platform::async::syncWait(client->initiateAuth(input, platform::async::CancellationToken::none()));
        ours += std::chrono::duration<double>(Clock::now() - start).count();
        ourAllocations += testsupport::AllocationCount::everyThreadSoFar() - before;
        if (!output.authenticationResult || !output.authenticationResult->idToken) {
            state.SkipWithError("no id token");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        start = Clock::now();
        curlPost();
        peer += std::chrono::duration<double>(Clock::now() - start).count();
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    const double calls = static_cast<double>(state.iterations());
    // Above 1 means the client was faster: 1.0 ms for libcurl against 1.25 ms for the client gives
    // 0.8.
    state.counters["ratio"] = peer / ours;
    state.counters["clientMillisecondsPerCall"] = ours * 1000.0 / calls;
    state.counters["curlMillisecondsPerCall"] = peer * 1000.0 / calls;
    state.counters["allocationsPerCall"] = static_cast<double>(ourAllocations) / calls;
    sim.reset();
}
// Wall time is what counts here, since the calling thread spends much of a call waiting, which its
// CPU time would not show.
BENCHMARK(BM_InitiateAuthAgainstCurl)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
