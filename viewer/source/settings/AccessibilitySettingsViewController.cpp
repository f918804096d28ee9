/*
 * Runs a settings pane whose three buttons open accessibility pages of the system settings.
 * loadView collects the controls from the nib, and viewDidLoad wires the buttons and gives texts
 * and buttons their accessibility labels. Each click ends in openSystemSettings, which checks the
 * URL and passes it to the application backend. The pane keeps no state about what was opened.
 */
#include "viewer/settings/AccessibilitySettingsViewController.h"

#include "viewer/ViewerNibs.h"
#include "viewer/settings/SettingsPaneSupport.h"

#include "platform/foundation/Url.h"
#include "platform/logging/LogManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

namespace viewer {

namespace ui = platform::ui;

// Uses the default logger; the other constructor lets the caller supply one.
AccessibilitySettingsViewController::AccessibilitySettingsViewController(
    const std::shared_ptr<IViewerManager> &viewerManager)
    : AccessibilitySettingsViewController(viewerManager, platform::logging::getLogger()) {}

AccessibilitySettingsViewController::AccessibilitySettingsViewController(
    const std::shared_ptr<IViewerManager> &viewerManager, platform::logging::Logger logger)
    : logger_(std::move(logger)), viewerManager_(settingspane::onlyViewerManager(viewerManager)) {}

std::shared_ptr<ui::View> AccessibilitySettingsViewController::loadView() {
    auto view = nib::loadView(accessibilitySettingsNibName);
    if (!view) {
        // The outlets stay unset here, so connect has to accept a null button.
        return ViewController::loadView();
    }
    lblAccessibilityTitle = view->find<ui::TextField>("lblAccessibilityTitle");
    lblKeyboardAccessTitle = view->find<ui::TextField>("lblKeyboardAccessTitle");
    lblVoiceOverTitle = view->find<ui::TextField>("lblVoiceOverTitle");
    lblOtherAccessibilityTitle = view->find<ui::TextField>("lblOtherAccessibilityTitle");
    lblKeyboardAccessDescription = view->find<ui::TextField>("lblKeyboardAccessDescription");
    lblVoiceOverDescription = view->find<ui::TextField>("lblVoiceOverDescription");
    lblOtherAccessibilityDescription = view->find<ui::TextField>("lblOtherAccessibilityDescription");
    btnKeyboardAccess = view->find<ui::Button>("btnKeyboardAccess");
    btnVoiceOver = view->find<ui::Button>("btnVoiceOver");
    btnAccessibilitySettings = view->find<ui::Button>("btnAccessibilitySettings");
    return view;
}

void AccessibilitySettingsViewController::viewDidLoad() {
    // The buttons are owned by the view, which the pane owns; a strong capture in their actions
    // would form a cycle.
    std::weak_ptr<ViewController> weak = weak_from_this();
    using Action = void (AccessibilitySettingsViewController::*)();
    // Takes a member function pointer so that one lambda serves all three buttons. The cast down
    // from ViewController is valid because the weak pointer was taken from this very object. A
    // click that comes after the pane is gone does nothing.
    const auto connect = [weak](const std::shared_ptr<ui::Button> &button, Action action) {
        if (button) {
            button->setAction([weak, action](ui::Control &) {
                if (auto self = std::static_pointer_cast<AccessibilitySettingsViewController>(weak.lock())) {
                    ((*self).*action)();
                }
            });
        }
    };
    connect(btnKeyboardAccess, &AccessibilitySettingsViewController::onKeyboardAccessClicked);
    connect(btnVoiceOver, &AccessibilitySettingsViewController::onVoiceOverClicked);
    connect(btnAccessibilitySettings, &AccessibilitySettingsViewController::onOtherAccessibilityClicked);
    // Runs after loadView has filled the outlets, since the label is taken from the text that each
    // control already carries.
    for (const auto &label :
         {lblAccessibilityTitle,
          lblKeyboardAccessTitle,
          lblVoiceOverTitle,
          lblOtherAccessibilityTitle,
          lblKeyboardAccessDescription,
          lblVoiceOverDescription,
          lblOtherAccessibilityDescription}) {
        settingspane::labelWithOwnText(label);
    }
    for (const auto &button : {btnKeyboardAccess, btnVoiceOver, btnAccessibilitySettings}) {
        settingspane::labelWithOwnText(button);
    }
}

void AccessibilitySettingsViewController::onKeyboardAccessClicked() {
    openSystemSettings(fullKeyboardAccessSettingsUrl);
}

void AccessibilitySettingsViewController::onVoiceOverClicked() {
    openSystemSettings(voiceOverSettingsUrl);
}

// Sends two requests, the general settings first and the accessibility page second, so that the
// page is the last one asked for. Each URL is checked separately, so a failure of the first does
// not hold back the second.
void AccessibilitySettingsViewController::onOtherAccessibilityClicked() {
    openSystemSettings(systemSettingsUrl);
    openSystemSettings(allAccessibilitySettingsUrl);
}

// Parsing serves only as a check: the parsed value is dropped and the backend receives the
// original string. A string that cannot be parsed is logged and nothing is opened, and the user
// sees no message.
void AccessibilitySettingsViewController::openSystemSettings(const std::string &url) {
    logger_.trace("Open system settings for accessibility");
    auto parsed = platform::foundation::Url::parse(url);
    if (!parsed) {
        logger_.warning("Failed to construct System Preferences URL");
        return;
    }
    // The desktop's answer changes nothing here.
    (void)ui::Application::shared().backend().openUrl(url);
}

} // namespace viewer
