#include "app/windows/BaseViewController.h"

#include "app/interfaces/IUIUtility.h"
#include "app/interfaces/PortalErrorMapping.h"
#include "app/interfaces/TranslationErrorMessages.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/windows/INavigationController.h"
#include "app/windows/INavigationWindowController.h"
#include "app/windows/IPortalApiErrorDetails.h"
#include "app/windows/Nibs.h"
#include "app/windows/TransitionView.h"

#include "platform/logging/LogManager.h"

#include "platform/logging/LoggingSystem.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Window.h"

namespace app {

namespace ui = platform::ui;

namespace {

// The page's own view: hands its clicks to the page.
class PageView final : public ui::View {
public:
    PageView(ui::Rect frame, BaseViewController *page) : View(frame), page_(page) {}
    void mouseDown(const ui::MouseEvent &event) override { page_->mouseDown(event); }

private:
    BaseViewController *page_;
};

} // namespace

BaseViewController::BaseViewController(
    std::shared_ptr<CurrentUserContext> currentUserContext,
    std::shared_ptr<IUIUtility> uiUtility,
    std::shared_ptr<IQuorvelClientManager> clientManager,
    std::string nibName)
    : logger(platform::logging::getLogger()), currentUserContext_(std::move(currentUserContext)),
      uiUtility_(std::move(uiUtility)), clientManager_(std::move(clientManager)), nibName_(std::move(nibName)) {}

std::shared_ptr<INavigationWindowController> BaseViewController::windowController() const {
    auto controller = windowController_.lock();
    if (!controller) {
        platform::logging::fatalError("BaseViewController: windowController read before the page was shown");
    }
    return controller;
}

std::shared_ptr<IApplicationMenuManager> BaseViewController::menuManager() const {
    return windowController()->menuManager();
}

void BaseViewController::setWindowController(const std::shared_ptr<INavigationWindowController> &windowController) {
    windowController_ = windowController;
}

void BaseViewController::onNavigatedTo(const NavParams &params) {
    navParams_ = params;
    updateLocalization(uiUtility_ ? uiUtility_->getCurrentLanguage() : std::string(K::DefaultLocaleCode));
}

void BaseViewController::navigateToErrorPage(const std::shared_ptr<ErrorViewModel> &model) {
    auto navigator = windowController()->navigator();
    logger.info("Navigating to ErrorPage (title: " + model->errorTitle + ", msg: " + model->errorDescription);
    try {
        navigator->navigateTo(std::string(K::NavigationRouteErrorPage), {ErrorPageNavParam{model}});
    } catch (const std::exception &error) {
        logger.error(std::string("Navigation to error page failed: ") + error.what());
    }
}

void BaseViewController::navigateToErrorPage(const std::exception &error) {
    std::shared_ptr<ErrorViewModel> model;
    if (const auto *portal = dynamic_cast<const IPortalApiErrorDetails *>(&error)) {
        model = portalErrorViewModel(portal->httpStatusCode(), portal->method(), portal->errorMessage());
        logger.error(
            std::string("KalvorPortalApi error happened, navigating to error page. error: ") + error.what() + ".");
    } else {
        model = std::make_shared<ErrorViewModel>(
            TranslationLabels::localizedString("ApplicationError", "ApplicationError"),
            TranslationErrorMessages::localizedString("UnexpectedErrorOccured", "UnexpectedErrorOccured"),
            ReturnAction::navigateHome);
        logger.error(std::string("Application error happened, navigating to error page. error: ") + error.what() + ".");
    }
    navigateToErrorPage(model);
}

std::shared_ptr<ui::View> BaseViewController::loadView() {
    auto root = std::make_shared<PageView>(ui::Rect{{0, 0}, K::MinContentSize}, this);
    if (auto content = loadPageContent()) {
        content->setFrame(root->bounds());
        content->setAutoresizingMask(ui::autoresizeWidth | ui::autoresizeHeight);
        root->addSubview(content);
    }
    return root;
}

std::shared_ptr<ui::View> BaseViewController::loadPageContent() {
    return std::make_shared<ui::View>(ui::Rect{{0, 0}, K::MinContentSize});
}

void BaseViewController::viewDidLoad() {
    auto root = view();
    auto size = root->frame().size;
    auto indicator =
        std::make_shared<ui::ProgressIndicator>(ui::Rect{{size.width / 2 - 32, size.height / 2 - 32}, {32, 32}});
    indicator->setIdentifier("busyProgressIndicator");
    indicator->setIndeterminate(true);
    indicator->setDisplayedWhenStopped(false);
    indicator->setStyle(ui::ProgressIndicator::Style::bar);
    indicator->setAutoresizingMask(
        ui::autoresizeMinXMargin | ui::autoresizeMaxXMargin | ui::autoresizeMinYMargin | ui::autoresizeMaxYMargin);
    root->addSubview(indicator);
    busyProgressIndicator_ = indicator;
}

void BaseViewController::viewWillAppear() {
    view()->setAutoresizingMask(ui::autoresizeWidth | ui::autoresizeHeight);
}

void BaseViewController::mouseDown(const ui::MouseEvent &event) {
    if (ui::Window *window = view()->window()) {
        window->performWindowDrag(event);
    }
}

void BaseViewController::startBusyIndicator() {
    if (busyProgressIndicator_) {
        busyProgressIndicator_->startAnimation();
    }
}

void BaseViewController::stopBusyIndicator() {
    if (busyProgressIndicator_) {
        busyProgressIndicator_->stopAnimation();
    }
}

void BaseViewController::showLoadingPage(
    const std::string &text, bool showProgressPercentage, const std::string &progressTimeoutWarningText) {
    if (!transitionView_) {
        logger.debug("Loading transition view");
        auto loaded = std::dynamic_pointer_cast<TransitionView>(nib::loadFromNib(std::string(K::TransitionViewName)));
        if (loaded) {
            auto root = view();
            loaded->setFrame(root->frame());
            if (transitionTimerFactory_) {
                loaded->setTimerFactory(transitionTimerFactory_);
            }
            root->addSubview(loaded);
            transitionView_ = loaded;
        }
        if (!transitionView_) {
            logger.error("TransitionView is nil or could not be loaded");
            return;
        }
    }
    transitionView_->showTransitionView(showProgressPercentage, progressTimeoutWarningText);
    transitionView_->updateText(text);
    transitionView_->showBackgroundImage(false);
}

void BaseViewController::updateLoadingPage(const LoadingViewModel &model) {
    if (!transitionView_) {
        return;
    }
    transitionView_->updateText(model.text);
    if (model.progressValue) {
        transitionView_->updateProgress(*model.progressValue);
    }
}

void BaseViewController::hideLoadingPage() {
    if (transitionView_ && !transitionView_->isHidden()) {
        transitionView_->hideTransitionView();
    }
}

} // namespace app
