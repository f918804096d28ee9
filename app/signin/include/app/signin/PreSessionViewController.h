#pragma once

#include "app/interfaces/IPreSessionViewController.h"
#include "app/signin/IKalvorPortalJSBridgeDelegate.h"
#include "app/signin/SignInNibs.h"
#include "app/windows/BaseViewController.h"

#include "app/signin/webview/CustomWKWebViewUrlLoadResult.h"

#include "platform/async/Clock.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform::async {
class Timer;
} // namespace platform::async
namespace services {
class IQuorvelEndpointParser;
class IQuorvelSessionService;
class IQuorvelSettingsService;
} // namespace services

namespace app {

class IKalvorPortalJSBridgeFactory;

// What the portal page takes beside its services: the clock of its two time-outs and the CA-file setting that
// its web view trusts beside the system's roots.
struct PreSessionPageSettings {
    platform::async::Clock *clock = nullptr; // the system clock when none
    std::optional<std::filesystem::path> trustedCaFile;
};

// The portal page, "/pre-session": loads the portal address of the navigation parameter "url" in the embedded web
// view behind the loading overlay; shows the web view for the user-pool sign-in and the stack chooser, ends on
// the error page for a failed load or a server error page, and otherwise waits for the portal's script to hand
// over a catalog or a session (the bridge callbacks). Two 60-second guards: the load, and the portal's callback
// after a load. Main thread only.
class PreSessionViewController final : public BaseViewController,
                                       public IPreSessionViewController,
                                       public IKalvorPortalJSBridgeDelegate {
public:
    static constexpr std::string_view outerHtmlScript = "document.documentElement.outerHTML.toString()";

    PreSessionViewController(
        std::shared_ptr<CurrentUserContext> currentUserContext,
        std::shared_ptr<IUIUtility> uiUtility,
        std::shared_ptr<IQuorvelClientManager> clientManager,
        std::shared_ptr<IKalvorPortalJSBridgeFactory> kalvorPortalJsBridgeFactory,
        std::shared_ptr<services::IQuorvelSettingsService> settingsService,
        std::shared_ptr<services::IQuorvelSessionService> quorvelSessionService,
        std::shared_ptr<services::IQuorvelEndpointParser> quorvelEndpointParser,
        PreSessionPageSettings settings = {});
    ~PreSessionViewController() override;

    void onNavigatedTo(const NavParams &params) override;
    void onNavigatedFrom() override;

    void loadUrlTimerCallback();
    void kalvorJsTimerCallback();
    void navigateBackPressed();

    void onStartCatalog(const services::StartCatalogRequestEntity &startCatalogRequest) override;
    void onRedirectToHome(const std::string &redirectUrl) override;
    void onStartStreaming(const services::StartStreamingRequestEntity &startStreamingRequest) override;

    [[nodiscard]] static bool isErrorPage(const std::string &html);

    [[nodiscard]] const nib::PreSessionOutlets &outlets() const { return outlets_; }
    [[nodiscard]] bool kalvorJsCallbackOccured() const { return kalvorJsCallbackOccured_; }
    [[nodiscard]] bool loadUrlInProgress() const { return loadUrlInProgress_; }
    [[nodiscard]] const std::string &loadingUrl() const { return loadingUrl_; }
    [[nodiscard]] bool isLoadUrlTimerRunning() const;
    [[nodiscard]] bool isKalvorJsTimerRunning() const;

protected:
    std::shared_ptr<platform::ui::View> loadPageContent() override;
    void viewDidLoad() override;

private:
    void showWebViewPage();
    void showLoadingContent();
    void hideTransitionViewIfVisible();
    void onUrlLoaded(const std::string &url, const app::CustomWKWebViewUrlLoadResult &result);
    void onUrlLoadFailed(const std::string &url, const std::string &errorMessage);
    void waitForPortalCallback();
    void handleUserpool();
    void handleRedirectToMultiStack();
    void showPortalPage(const std::string &logText, const std::string &metric);
    void showError(std::string_view titleLabel, const std::string &description);
    void handleStartFailure(std::string_view operation, std::exception_ptr error);
    [[nodiscard]] std::shared_ptr<PreSessionViewController> self();

    platform::async::Clock &clock_;
    std::shared_ptr<platform::async::Timer> loadUrlTimer_;
    double loadUrlTimerIntervalInSeconds_ = 60.0;
    bool kalvorJsCallbackOccured_ = false;
    std::shared_ptr<platform::async::Timer> kalvorJsTimer_;
    double kalvorJsTimerIntervalInSeconds_ = 60.0;
    std::shared_ptr<IKalvorPortalJSBridgeFactory> kalvorPortalJsBridgeFactory_;
    std::shared_ptr<services::IQuorvelSettingsService> settingsService_;
    std::shared_ptr<services::IQuorvelSessionService> quorvelSessionService_;
    std::shared_ptr<services::IQuorvelEndpointParser> quorvelEndpointParser_;
    std::optional<std::filesystem::path> trustedCaFile_;
    nib::PreSessionOutlets outlets_;
    std::string loadingUrl_;
    bool loadUrlInProgress_ = false;
    // Between onNavigatedTo and onNavigatedFrom; each visit has its own number, so that work a visit started
    // (a page's completion, its script's answer) never acts on another.
    bool visitActive_ = false;
    std::uint64_t visit_ = 0;
};

} // namespace app
