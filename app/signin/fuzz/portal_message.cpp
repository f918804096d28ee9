// libFuzzer target: what the portal's page posts to the "native" handler, through the web view's message handler
// into KalvorPortalJSBridge and its decoders, on the web engine's in-process fake. Beyond the sanitizers' findings,
// the run stops when a message reaches the bridge's delegate under another action than it named.
#include "app/signin/IKalvorPortalJSBridgeDelegate.h"
#include "app/signin/KalvorPortalJSBridge.h"

#include "app/signin/webview/CustomWKWebView.h"

#include "services/IQuorvelClientIdProvider.h"
#include "services/JsonConverterService.h"

#include "platform/foundation/JsonCoding.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/logging/StreamLogHandler.h"
#include "platform/web/FakeWebEngine.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr const char *kPortal = "https://portal.example";

struct ClientId final : services::IQuorvelClientIdProvider {
    std::string getUserAgent() override { return "quorvel-client/1.0"; }
    std::string getClientId() override { return "00000000-0000-4000-8000-000000000000"; }
};

// Which action reached the delegate last.
struct Delegate final : app::IKalvorPortalJSBridgeDelegate {
    std::string reached;
    void onStartCatalog(const services::StartCatalogRequestEntity &) override { reached = "startNativeCatalog"; }
    void onRedirectToHome(const std::string &) override { reached = "redirectToHome"; }
    void onStartStreaming(const services::StartStreamingRequestEntity &) override { reached = "startStreamingRequest"; }
};

struct Portal {
    std::shared_ptr<platform::web::FakeWebEngine::Page> page;
    std::shared_ptr<app::CustomWKWebView> view;
    std::shared_ptr<app::KalvorPortalJSBridge> bridge;
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();

    Portal() {
        // Only what is critical, on standard error: the run's output is the fuzzer's own lines.
        auto quiet = platform::logging::StreamLogHandler::standardError("fuzz");
        quiet->setLogLevel(platform::logging::Level::critical);
        platform::logging::LoggingSystem::bootstrap([quiet](const std::string &) { return quiet; });
        auto engine = std::make_unique<platform::web::FakeWebEngine>();
        page = engine->page();
        view = std::make_shared<app::CustomWKWebView>(platform::ui::Rect{}, std::move(engine));
        view->setMessageSenderCheck([](const std::string &origin) { return origin == kPortal; });
        bridge = app::KalvorPortalJSBridge::make(
            view, std::make_shared<services::JsonConverterService>(), std::make_shared<ClientId>());
        bridge->setDelegate(delegate);
        page->commit(std::string(kPortal) + "/home");
    }
};

} // namespace

// The input is the message's body, the JSON the page's invokeNative(...) posts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static Portal portal;
    portal.delegate->reached.clear();
    const std::string body(reinterpret_cast<const char *>(data), size);
    (void)portal.page->postMessage("native", body);
    if (!portal.delegate->reached.empty()) {
        const auto message = platform::foundation::readJson(body);
        const auto *name = message.find("name");
        if (name == nullptr || name->ifString() == nullptr || *name->ifString() != portal.delegate->reached) {
            __builtin_trap();
        }
    }
    return 0;
}
