#pragma once

#include "app/windows/IEndUserAgreementWindowController.h"
#include "app/windows/Nibs.h"

#include "platform/logging/Logger.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/WindowDelegate.h"
#include "platform/web/WebNavigationDelegate.h"

#include <memory>
#include <string>

namespace app {

// The end-user agreement: the agreement page with the licence texts, the log-upload opt-in, Accept and Quit,
// shown as the application's modal window. Links in the page open in the system browser. The window's close is
// Quit: start-up goes on only once the agreement is accepted. Main thread only.
class EndUserAgreementWindowController final : public platform::ui::WindowController,
                                               public platform::ui::WindowDelegate,
                                               public IEndUserAgreementWindowController,
                                               public platform::web::WebNavigationDelegate,
                                               public std::enable_shared_from_this<EndUserAgreementWindowController> {
public:
    explicit EndUserAgreementWindowController(std::string windowNibName = "EndUserAgreementWindow");

    void configure(
        std::shared_ptr<IQuorvelClientManager> clientManager,
        std::shared_ptr<IUIUtility> uiUtility,
        std::shared_ptr<services::IQuorvelSettingsService> settingsService) override;
    void show() override;
    void closeWindow();
    // The page: "EULA.html" with the version filled in and one section per acknowledgement. Every text put
    // into the page is HTML-escaped.
    [[nodiscard]] std::string assembleEulaFile();

    void onAcceptPressed();
    void onQuitPressed();
    void onClientLoggingChecked();
    // The user closing the window (its close button, or the window manager's close): Quit, the window stays.
    bool windowShouldClose(platform::ui::Window &window) override;

    void decidePolicyFor(
        platform::web::WebView &webView,
        const platform::web::NavigationAction &action,
        std::function<void(platform::web::NavigationActionPolicy)> decisionHandler) override;

    [[nodiscard]] const nib::EndUserAgreementOutlets &outlets() const { return outlets_; }

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override;
    void windowDidLoad() override;

private:
    platform::logging::Logger logger_;
    nib::EndUserAgreementOutlets outlets_;
    std::shared_ptr<IQuorvelClientManager> clientManager_;
    std::shared_ptr<IUIUtility> uiUtility_;
    std::shared_ptr<services::IQuorvelSettingsService> settingsService_;
    std::string windowNibName_;
};

} // namespace app
