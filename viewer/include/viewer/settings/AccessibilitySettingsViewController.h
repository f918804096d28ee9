#pragma once

#include "viewer/settings/IAccessibilitySettingsViewController.h"

#include "platform/logging/Logger.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace platform::ui {
class Button;
class TextField;
} // namespace platform::ui

namespace viewer {

class IViewerManager;

// The accessibility pane (the layout "AccessibilitySettingsView"): texts about keyboard access, the screen reader
// and the other accessibility options, each with a link that asks the desktop to open its settings at that page.
// It keeps the viewer manager only when that is the viewer's ViewerManager. Main thread only.
class AccessibilitySettingsViewController final : public platform::ui::ViewController,
                                                  public IAccessibilitySettingsViewController {
public:
    static constexpr const char *accessibilitySettingsNibName = "AccessibilitySettingsView";
    static constexpr const char *fullKeyboardAccessSettingsUrl =
        "x-apple.systempreferences:com.apple.preference.universalaccess?Keyboard";
    static constexpr const char *voiceOverSettingsUrl =
        "x-apple.systempreferences:com.apple.preference.universalaccess?VoiceOver";
    static constexpr const char *systemSettingsUrl = "x-apple.systempreferences://";
    static constexpr const char *allAccessibilitySettingsUrl =
        "x-apple.systempreferences:com.apple.preference.universalaccess";

    explicit AccessibilitySettingsViewController(const std::shared_ptr<IViewerManager> &viewerManager);
    AccessibilitySettingsViewController(
        const std::shared_ptr<IViewerManager> &viewerManager, platform::logging::Logger logger);

    void onKeyboardAccessClicked();
    void onVoiceOverClicked();
    // The system settings themselves, then their accessibility page: two requests.
    void onOtherAccessibilityClicked();

    [[nodiscard]] bool hasViewerManager() const { return !viewerManager_.expired(); }

    // The outlets, once the view is loaded.
    std::shared_ptr<platform::ui::TextField> lblAccessibilityTitle;
    std::shared_ptr<platform::ui::TextField> lblKeyboardAccessTitle;
    std::shared_ptr<platform::ui::TextField> lblVoiceOverTitle;
    std::shared_ptr<platform::ui::TextField> lblOtherAccessibilityTitle;
    std::shared_ptr<platform::ui::TextField> lblKeyboardAccessDescription;
    std::shared_ptr<platform::ui::TextField> lblVoiceOverDescription;
    std::shared_ptr<platform::ui::TextField> lblOtherAccessibilityDescription;
    std::shared_ptr<platform::ui::Button> btnKeyboardAccess;
    std::shared_ptr<platform::ui::Button> btnVoiceOver;
    std::shared_ptr<platform::ui::Button> btnAccessibilitySettings;

protected:
    std::shared_ptr<platform::ui::View> loadView() override;
    void viewDidLoad() override;

private:
    void openSystemSettings(const std::string &url);

    platform::logging::Logger logger_;
    // Kept, never read; weak, as the viewer owns the settings window and with it this pane.
    std::weak_ptr<IViewerManager> viewerManager_;
};

} // namespace viewer
