/*
 * Shows one page at a time in a modal window that is handed in ready made. create builds the
 * controller and makes it the window's delegate; show then resolves the page, passes it its
 * parameters, puts it into the window and brings the window to the front. The delegate callbacks
 * raise the window's level when it becomes key and stop the application's modal session when it
 * closes.
 */
#include "app/windows/ModalWindowController.h"

#include "platform/logging/LoggingSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace app {

namespace ui = platform::ui;

ModalWindowController::ModalWindowController(
    std::shared_ptr<IDependencyResolver> dependencyResolver,
    std::shared_ptr<ui::Window> window,
    platform::logging::Logger logger)
    : WindowController(std::move(window)), logger_(std::move(logger)),
      dependencyResolver_(std::move(dependencyResolver)) {}

// The delegate is set here and not in the constructor, because it needs the shared pointer that
// exists only once construction is done.
std::shared_ptr<ModalWindowController> ModalWindowController::create(
    std::shared_ptr<IDependencyResolver> dependencyResolver,
    std::shared_ptr<ui::Window> window,
    platform::logging::Logger logger) {
    std::shared_ptr<ModalWindowController> controller(
        new ModalWindowController(std::move(dependencyResolver), std::move(window), std::move(logger)));
    if (controller->isWindowLoaded()) {
        controller->window()->setDelegate(controller);
    }
    return controller;
}

void ModalWindowController::setContentView(std::shared_ptr<ui::View> view) {
    if (isWindowLoaded()) {
        window()->setContentView(std::move(view));
    }
}

// A missing window is logged and ends the call, but a page that can't be resolved is fatal.
void ModalWindowController::show(const ViewControllerType &viewControllerType, const NavParams &params) {
    auto w = isWindowLoaded() ? window() : nullptr;
    if (!w) {
        logger_.error("Modal window not initialized or empty");
        return;
    }
    ViewControllerType::Resolved resolved;
    try {
        if (!dependencyResolver_ || !viewControllerType.resolve) {
            throw std::runtime_error("no resolver");
        }
        // A missing resolver and anything thrown while resolving land in the same handler.
        resolved = viewControllerType.resolve(*dependencyResolver_);
    } catch (...) {
        logger_.critical("Error: Cannot resolve FleetLoginWindow as a dependency ");
        platform::logging::fatalError("Cannot resolve FleetLoginWindow as a dependency");
    }
    // Parameters are handed over before the page enters the window, so they are there when it
    // loads.
    if (resolved.modal) {
        resolved.modal->setNavParams(params);
    }
    // A result without its modal interface clears the window's content.
    w->setContentViewController(resolved.modal ? resolved.viewController : nullptr);
    w->center();
    // The mask leaves out the closable and miniaturizable styles.
    w->setStyleMask(ui::windowStyleTitled | ui::windowStyleFullSizeContentView);
    w->setTitlebarAppearsTransparent(true);
    w->makeKeyAndOrderFront();
}

void ModalWindowController::close() {
    WindowController::close();
}

void ModalWindowController::windowDidBecomeKey(ui::Window &window) {
    window.setLevel(ui::windowLevelStatus);
}

void ModalWindowController::windowWillClose(ui::Window &) {
    ui::Application::shared().stopModal();
}

} // namespace app
