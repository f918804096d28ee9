// A "startStreamingRequest" with 50 extended endpoints, from the web view's script-message handler to the decoded
// request in the bridge's delegate; against nlohmann-json parsing the same message into a document. The ratio of the
// two is the figure to read: what decoding into the typed request, and the web view's and bridge's handling, cost
// over a plain parse.
#include "app/signin/IKalvorPortalJSBridgeDelegate.h"
#include "app/signin/KalvorPortalJSBridge.h"

#include "app/signin/webview/CustomWKWebView.h"

#include "services/JsonConverterService.h"
#include "services/QuorvelClientIdProvider.h"
#include "services/models/StartCatalogRequestEntity.h"
#include "services/models/StartStreamingRequestEntity.h"

#include "platform/logging/LogHandler.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/web/FakeWebEngine.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// Builds one JSON message and times two ways of reading it. The first benchmark posts the text to
// a fake page, from where it passes through the web view and the bridge to a delegate that keeps
// the endpoint count; the second parses the same text with nlohmann-json. Both compare the count
// they get with this constant in each iteration, so a run that stops decoding ends in an error
// instead of a flattering time. Logging has to be silenced before the first loop starts.
constexpr int kEndpoints = 50;

// The message as the portal page posts it: name, version and the request as a JSON payload.
std::string message() {
    std::string endpoints;
    for (int i = 0; i < kEndpoints; ++i) {
        const std::string port = std::to_string(8443 + i);
        // The comma goes before each entry but the first, so the array has no trailing one. Ports
        // are sent as JSON strings and run from "8443" for gw-0 to "8492" for gw-49.
        endpoints += std::string(i == 0 ? "" : ",") + R"({"Transport":"tcp","Hostname":"gw-)" + std::to_string(i) +
                     R"(.streaming.quorvel.localhost","Port":")" + port + R"(","TcpHostname":"gw-)" +
                     std::to_string(i) + R"(.streaming.quorvel.localhost","TcpPort":")" + port +
                     R"(","GatewayType":"mivo","IpVersion":"ipv4","AdditionalEndpointAttributes":{"authToken":"tok-)" +
                     std::to_string(i) + R"(-8c1f0a77e2","routingPath":"/mivo"}})";
    }
    const std::string payload =
        R"({"ApiEndpoint":"https://api.us-west-2.quorvel.localhost/","Region":"us-west-2","UserName":"bench-user",)"
        R"("CSRFToken":{"TokenName":"x-csrf-token","TokenValue":"c5f0e1d2"},)"
        R"("GatewayEndpoint":"wss://gw-0.streaming.quorvel.localhost:8443/mivo?token=tok-0","SessionId":"s-41c2",)"
        R"("TransportType":"TCP","ApplicationId":"app-1","IsImageBuilder":false,"IsOnDemand":false,)"
        R"("SessionRemainingTimeInSeconds":3600,"PlatformType":"WINDOWS","SessionContext":"bench-context",)"
        R"("ExtendedMivoEndpoints":[)" +
        endpoints + "]}";
    // The payload is embedded as a nested object, not as an escaped string, which is why the plain
    // parse can index straight into it.
    return R"({"name":"startStreamingRequest","version":1,"payload":)" + payload + "}";
}

// Only failures are written, and nowhere: the bridge's per-message line is not what is measured.
class QuietHandler final : public platform::logging::LogHandler {
public:
    [[nodiscard]] platform::logging::Level logLevel() const override { return platform::logging::Level::critical; }
    // Ignored, so the level stays at critical whatever a logger asks for.
    void setLogLevel(platform::logging::Level) override {}
    [[nodiscard]] platform::logging::Metadata metadata() const override { return {}; }
    void setMetadata(platform::logging::Metadata) override {}
    [[nodiscard]] std::optional<platform::logging::MetadataValue> metadataValue(const std::string &) const override {
        return std::nullopt;
    }
    void setMetadataValue(const std::string &, std::optional<platform::logging::MetadataValue>) override {}
    void log(const platform::logging::LogRecord &) override {}
};

class CountingDelegate final : public app::IKalvorPortalJSBridgeDelegate {
public:
    std::size_t endpoints = 0;
    void onStartCatalog(const services::StartCatalogRequestEntity &) override {}
    void onRedirectToHome(const std::string &) override {}
    void onStartStreaming(const services::StartStreamingRequestEntity &request) override {
        // A request without the list counts as 0, which the loop's check treats as not decoded.
        endpoints = request.ExtendedMivoEndpoints ? request.ExtendedMivoEndpoints->size() : 0;
    }
};

void BM_StartStreamingThroughTheBridge(benchmark::State &state) {
    // The library may call this function several times while it settles the iteration count; the
    // static initializer keeps the logging bootstrap to one call per process.
    static const bool quiet = [] {
        platform::logging::LoggingSystem::bootstrap(
            [](const std::string &) { return std::make_shared<QuietHandler>(); });
        return true;
    }();
    (void)quiet;
    auto engine = std::make_unique<platform::web::FakeWebEngine>();
    // Taken before the engine is moved into the view, since the local pointer is null afterwards.
    auto page = engine->page();
    auto view = std::make_shared<app::CustomWKWebView>(platform::ui::Rect{}, std::move(engine));
    // Accepts any sender, so no page has to be loaded from a particular origin first.
    view->setMessageSenderCheck([](const std::string &) { return true; });
    auto bridge =
        app::KalvorPortalJSBridgeFactory(
            std::make_shared<services::JsonConverterService>(), std::make_shared<services::QuorvelClientIdProvider>())
            .create(view);
    auto delegate = std::make_shared<CountingDelegate>();
    bridge->setDelegate(delegate);
    const std::string text = message();
    for (auto _ : state) {
        // Cleared so that the 50 left by the previous iteration cannot pass for a message that
        // never arrived.
        delegate->endpoints = 0;
        page->postMessage("native", text);
        // Read as soon as postMessage returns, so the delegate must have been called within that
        // call.
        if (delegate->endpoints != kEndpoints) {
            state.SkipWithError("the request was not decoded");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StartStreamingThroughTheBridge);

void BM_StartStreamingNlohmannParse(benchmark::State &state) {
    const std::string text = message();
    for (auto _ : state) {
        auto document = nlohmann::json::parse(text);
        // On a missing key this operator inserts null, whose size is 0, so an incomplete message
        // ends in the error below; malformed JSON throws from parse instead.
        if (document["payload"]["ExtendedMivoEndpoints"].size() != kEndpoints) {
            state.SkipWithError("the message was not parsed");
            break;
        }
        benchmark::DoNotOptimize(document);
    }
    // Counts the same text as the bridge benchmark, so the two bytes-per-second figures compare
    // directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StartStreamingNlohmannParse);

} // namespace
