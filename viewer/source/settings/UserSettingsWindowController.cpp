/*
 * Owns the user settings window and hosts the sidebar controller as its content. Configuring hands
 * the entries to the sidebar and sets the title; showing sizes the window, ties it to the
 * streaming window and centres it there. Refresh requests from outside are routed by tag to the
 * pane stored in the sidebar's configurations, so this class keeps no pane pointers of its own.
 * Call configure before show, which needs a living viewer manager.
 */
#include "viewer/settings/UserSettingsWindowController.h"

#include "viewer/IViewerManager.h"
#include "viewer/TarnikViewerDelegate.h"
#include "viewer/ViewerTranslateType.h"
#include "viewer/settings/IAudioVideoViewController.h"
#include "viewer/settings/IDisplaySettingsViewController.h"
#include "viewer/settings/IGeneralSettingsViewController.h"
#include "viewer/settings/IKeyboardSelectionViewController.h"
#include "viewer/settings/SidebarViewController.h"

#include "platform/logging/LogManager.h"
#include "platform/ui/Window.h"

namespace viewer {

namespace ui = platform::ui;

UserSettingsWindowController::UserSettingsWindowController()
    : UserSettingsWindowController(platform::logging::getLogger()) {}

// The logger is copied, not moved, because the sidebar controller gets it as well.
UserSettingsWindowController::UserSettingsWindowController(platform::logging::Logger logger)
    : logger_(logger), sidebarViewController_(std::make_shared<SidebarViewController>(logger)) {
    auto window = std::make_shared<ui::Window>(
        ui::Rect{{0, 0}, DefaultWindowSize},
        ui::windowStyleTitled | ui::windowStyleClosable | ui::windowStyleMiniaturizable |
            ui::windowStyleFullSizeContentView);
    window->setIdentifier("UserSettingsWindow");
    window->setTitlebarAppearsTransparent(true);
    window->setTitleHidden(true);
    setWindow(std::move(window));
}

void UserSettingsWindowController::configure(
    const std::shared_ptr<IViewerManager> &viewerManager, std::vector<SidebarButtonConfiguration> configurations) {
    viewerManager_ = viewerManager;
    // The entries go in before the sidebar becomes the window's content, so they are there when
    // its view loads and the first button is selected.
    sidebarViewController_->setConfigurations(std::move(configurations));
    if (auto window = this->window()) {
        window->setContentViewController(sidebarViewController_);
        // Its title bar shows no title; the desktop lists the window by it.
        auto delegate = viewerManager ? viewerManager->tarnikViewerDelegate() : nullptr;
        window->setTitle(
            delegate ? delegate->onTranslationRequest(ViewerTranslateType::label, "UserSettingsTitle", "Settings")
                     : std::string("Settings"));
    }
}

// Returns false, with nothing changed, if the window is not loaded or the viewer manager is gone;
// the manager is held weakly.
bool UserSettingsWindowController::show(platform::core::Size contentSize) {
    auto window = isWindowLoaded() ? this->window() : nullptr;
    auto manager = viewerManager_.lock();
    if (!window || !manager) {
        return false;
    }
    // Read before the calls below, which may bring the window up. A second show of a visible
    // window sets size, parent and position again but does not make the pane reload.
    const bool wasVisible = window->isVisible();
    window->setContentSize(contentSize);
    // One level above the parent keeps the settings in front of the stream: a parent at level 0
    // puts them at 1. Without a streaming window the parent and level are left as they are.
    if (auto parent = manager->getStreamingWindow()) {
        window->setParentWindow(parent);
        window->setLevel(parent->level() + 1);
    }
    // The pane on show reads the viewer's state again each time the window comes up.
    if (!wasVisible) {
        sidebarViewController_->viewWillAppear();
    }
    manager->centerWindowOnStreamingWindow(window, false);
    return true;
}

void UserSettingsWindowController::closeWindow() {
    close();
}

// The first entry with the tag decides. If its controller does not implement the requested
// interface the result is null, as it is for an unknown tag, and the refresh methods below then do
// nothing.
template <class Pane> std::shared_ptr<Pane> UserSettingsWindowController::pane(SidebarButtonTag tag) const {
    for (const auto &entry : sidebarViewController_->configurations()) {
        if (entry.tag() == tag) {
            return std::dynamic_pointer_cast<Pane>(entry.viewController());
        }
    }
    return nullptr;
}

void UserSettingsWindowController::refreshGeneralSettings() {
    if (auto general = pane<IGeneralSettingsViewController>(SidebarButtonTag::general)) {
        general->refreshIfVisible();
    }
}

void UserSettingsWindowController::refreshDisplaySettings() {
    if (auto display = pane<IDisplaySettingsViewController>(SidebarButtonTag::display)) {
        display->refreshCurrentDisplayResolution();
    }
}

void UserSettingsWindowController::refreshAudioVideoSettings() {
    if (auto audioVideo = pane<IAudioVideoViewController>(SidebarButtonTag::audioVideo)) {
        audioVideo->refreshIfVisible();
    }
}

void UserSettingsWindowController::refreshKeyboardSettings() {
    if (auto keyboard = pane<IKeyboardSelectionViewController>(SidebarButtonTag::keyboard)) {
        keyboard->refreshIfVisible();
    }
}

// Here true means hide: the flag goes unchanged to the language entry, and the sidebar rebuilds
// its buttons if it has such an entry.
void UserSettingsWindowController::refreshRegionalSettings(bool isHidden) {
    sidebarViewController_->setLanguageEntryHidden(isHidden);
}

} // namespace viewer
