/*
 * Builds the viewer's window and view controllers and, apart from the settings sidebar, hands them
 * back as interface pointers, so callers need not know the concrete classes. Some functions only
 * construct an object. The streaming one also joins a view controller to its window controller,
 * and the settings one assembles an ordered list of sidebar entries whose titles come from the
 * viewer manager's delegate. Nothing is cached here: each call makes new objects, and the caller
 * holds them.
 */
#include "viewer/WindowControllerFactory.h"

#include "viewer/IViewerManager.h"
#include "viewer/SelectedMonitorsWindowController.h"
#include "viewer/TarnikViewerDelegate.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/filestorage/FileStorageManagerViewController.h"
#include "viewer/filestorage/FileStorageManagerWindowController.h"
#include "viewer/settings/AccessibilitySettingsViewController.h"
#include "viewer/settings/AudioVideoViewController.h"
#include "viewer/settings/DisplaySettingsViewController.h"
#include "viewer/settings/GeneralSettingsViewController.h"
#include "viewer/settings/KeyboardSelectionViewController.h"
#include "viewer/settings/RegionalSettingsViewController.h"
#include "viewer/settings/UserSettingsWindowController.h"
#include "viewer/streaming/StreamingPerformanceWindowController.h"
#include "viewer/streaming/StreamingViewController.h"
#include "viewer/streaming/StreamingWindowController.h"

namespace viewer {

std::shared_ptr<IStreamingWindowController> WindowControllerFactory::createStreamingWindowController(
    std::optional<platform::ui::Point> origin,
    bool isMainWindow,
    const std::shared_ptr<IViewerManager> &viewerManager,
    platform::ui::Size contentSize) {
    auto controller = std::make_shared<StreamingWindowController>();
    auto viewController = std::make_shared<StreamingViewController>();
    // Set before configure(), which therefore receives a view controller that already has its
    // manager.
    viewController->setViewerManager(viewerManager);
    // Configuring is a separate step after make_shared, so a shared_ptr already owns the
    // controller while configure() runs.
    controller->configure(origin, contentSize, isMainWindow, viewerManager, viewController);
    return controller;
}

std::shared_ptr<IStreamingPerformanceWindowController>
WindowControllerFactory::createStreamingPerformanceWindowController() {
    return std::make_shared<StreamingPerformanceWindowController>();
}

std::shared_ptr<IUserSettingsWindowController> WindowControllerFactory::createUserSettingsWindowController() {
    return std::make_shared<UserSettingsWindowController>();
}

std::vector<SidebarButtonConfiguration>
WindowControllerFactory::createSettingsSidebarConfigurations(const std::shared_ptr<IViewerManager> &viewerManager) {
    // The titles need the delegate, so a null manager and a manager without a delegate both give
    // an empty sidebar rather than one without titles.
    auto delegate = viewerManager ? viewerManager->tarnikViewerDelegate() : nullptr;
    if (!delegate) {
        return {};
    }
    // Captures the delegate by reference and so must not outlive this call. Each title passes a
    // key together with an English default text.
    const auto title = [&](const char *key, const char *defaultText) {
        return delegate->onTranslationRequest(ViewerTranslateType::label, key, defaultText);
    };
    auto config = viewerManager->getViewerConfiguration();
    // Hidden only when a configuration exists and disallows it. With no configuration yet, the
    // expression is false and the entry stays visible.
    const bool languageHidden = config && !config->viewerUserSessionConfiguration.isRegionalSettingsAllowed;
    std::vector<SidebarButtonConfiguration> entries;
    // The vector keeps the order of these calls. Each page's view controller is built right here,
    // not when its entry is first chosen, and the last argument tells whether the entry is hidden.
    entries.emplace_back(
        SidebarButtonTag::general,
        title("UserSettings_General", "General"),
        std::make_shared<GeneralSettingsViewController>(viewerManager),
        false);
    entries.emplace_back(
        SidebarButtonTag::display,
        title("UserSettings_Display", "Display"),
        std::make_shared<DisplaySettingsViewController>(viewerManager),
        false);
    // A disallowed entry is still added, with its controller, and only marked as hidden. The list
    // therefore has the same length and positions in both cases, and code that walks it must look
    // at the flag.
    entries.emplace_back(
        SidebarButtonTag::language,
        title("UserSettings_Language", "Language & Region"),
        std::make_shared<RegionalSettingsViewController>(viewerManager),
        languageHidden);
    entries.emplace_back(
        SidebarButtonTag::audioVideo,
        title("UserSettings_AudioVideo", "Audio & Video"),
        std::make_shared<AudioVideoViewController>(viewerManager),
        false);
    entries.emplace_back(
        SidebarButtonTag::keyboard,
        title("UserSettings_Keyboard", "Keyboard"),
        std::make_shared<KeyboardSelectionViewController>(viewerManager),
        false);
    entries.emplace_back(
        SidebarButtonTag::accessibility,
        title("UserSettings_Accessibility", "Accessibility"),
        std::make_shared<AccessibilitySettingsViewController>(viewerManager),
        false);
    return entries;
}

std::shared_ptr<IFileStorageManagerWindowController>
WindowControllerFactory::createFileStorageManagerWindowController() {
    return std::make_shared<FileStorageManagerWindowController>();
}

std::shared_ptr<IFileStorageManagerViewController> WindowControllerFactory::createFileStorageManagerViewController(
    const std::shared_ptr<IViewerManager> &viewerManager,
    const std::shared_ptr<INotificationManager> &notificationManager) {
    // This class makes its instances through its own create() function, unlike the controllers
    // above that are made with make_shared.
    return FileStorageManagerViewController::create(viewerManager, notificationManager);
}

std::shared_ptr<ISelectedMonitorsWindowController> WindowControllerFactory::createSelectedMonitorsWindowController() {
    return std::make_shared<SelectedMonitorsWindowController>();
}

} // namespace viewer
