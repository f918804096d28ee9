#pragma once

#include "app/interfaces/IViewController.h"
#include "app/windows/ServiceMarkers.h"

#include "platform/logging/Logger.h"
#include "platform/ui/ViewController.h"

#include <exception>
#include <memory>
#include <string>

namespace platform::ui {
class ProgressIndicator;
}

namespace app {

class IQuorvelClientManager;
class IQuorvelTimerFactory;
class IUIUtility;
class TransitionView;

// The base of every page of the main window: its navigation parameters, the main window controller, the
// fixed 800 x 600 content size, the path to the error page and the loading overlay. Main thread only.
class BaseViewController : public platform::ui::ViewController, public virtual IViewController {
public:
    BaseViewController(
        std::shared_ptr<CurrentUserContext> currentUserContext,
        std::shared_ptr<IUIUtility> uiUtility,
        std::shared_ptr<IQuorvelClientManager> clientManager,
        std::string nibName);

    [[nodiscard]] const std::shared_ptr<IUIUtility> &uiUtility() const { return uiUtility_; }
    [[nodiscard]] const std::shared_ptr<IQuorvelClientManager> &clientManager() const { return clientManager_; }
    [[nodiscard]] const std::shared_ptr<CurrentUserContext> &currentUserContext() const { return currentUserContext_; }
    [[nodiscard]] const std::string &nibName() const { return nibName_; }

    [[nodiscard]] const NavParams &navParams() const override { return navParams_; }
    [[nodiscard]] std::shared_ptr<INavigationWindowController> windowController() const override;
    [[nodiscard]] std::shared_ptr<IApplicationMenuManager> menuManager() const override;
    void onNavigatedFrom() override {}
    void onNavigatedTo(const NavParams &params) override;
    void setWindowController(const std::shared_ptr<INavigationWindowController> &windowController) override;
    // The window controller, or null before the page was first shown.
    [[nodiscard]] std::shared_ptr<INavigationWindowController> windowControllerIfSet() const {
        return windowController_.lock();
    }
    void navigateToErrorPage(const std::shared_ptr<ErrorViewModel> &model) override;
    // Any failure: a portal error gives the portal's model, anything else the generic application error.
    void navigateToErrorPage(const std::exception &error);
    void updateLocalization(const std::string &code) override { (void)code; }
    void showLoadingPage(
        const std::string &text, bool showProgressPercentage, const std::string &progressTimeoutWarningText) override;
    void updateLoadingPage(const LoadingViewModel &model) override;
    void hideLoadingPage() override;
    [[nodiscard]] K::Size minContentSize() const override { return K::MinContentSize; }
    [[nodiscard]] K::Size maxContentSize() const override { return K::MaxContentSize; }

    void startBusyIndicator();
    void stopBusyIndicator();

    void viewWillAppear() override;
    // A click on the page's free area moves the window.
    virtual void mouseDown(const platform::ui::MouseEvent &event);

    [[nodiscard]] const std::shared_ptr<TransitionView> &transitionView() const { return transitionView_; }
    [[nodiscard]] const std::shared_ptr<platform::ui::ProgressIndicator> &busyProgressIndicator() const {
        return busyProgressIndicator_;
    }
    // The timers of the overlay's count (tests give one over a manual clock).
    void setTransitionTimerFactory(std::shared_ptr<IQuorvelTimerFactory> factory) {
        transitionTimerFactory_ = std::move(factory);
    }

protected:
    std::shared_ptr<platform::ui::View> loadView() final;
    // The page's own layout, placed inside the page's view; an empty 800 x 600 view by default.
    virtual std::shared_ptr<platform::ui::View> loadPageContent();
    void viewDidLoad() override;

    platform::logging::Logger logger;

private:
    std::shared_ptr<CurrentUserContext> currentUserContext_;
    std::shared_ptr<IUIUtility> uiUtility_;
    std::shared_ptr<IQuorvelClientManager> clientManager_;
    std::weak_ptr<INavigationWindowController> windowController_;
    std::shared_ptr<platform::ui::ProgressIndicator> busyProgressIndicator_;
    std::shared_ptr<TransitionView> transitionView_;
    std::shared_ptr<IQuorvelTimerFactory> transitionTimerFactory_;
    NavParams navParams_;
    std::string nibName_;
};

} // namespace app
