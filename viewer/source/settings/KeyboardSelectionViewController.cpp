/*
 * Lets the user choose what the Command and Option keys send and switch relative mouse mode, with
 * the viewer manager as the source of truth. loadView finds the controls, viewDidLoad attaches
 * their actions, and viewWillAppear copies the manager's current state into them. A pick in a
 * pop-up is applied to the manager first and stored as a user setting only once that has
 * succeeded. The manager is held weakly and locked anew in each method that needs it, so a method
 * must cope with its absence.
 */
#include "viewer/settings/KeyboardSelectionViewController.h"

#include "viewer/IViewerManager.h"
#include "viewer/ViewerNibs.h"
#include "viewer/ViewerUserSetting.h"
#include "viewer/settings/SettingsPaneSupport.h"

#include "platform/logging/LogManager.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"

namespace viewer {

namespace ui = platform::ui;

KeyboardSelectionViewController::KeyboardSelectionViewController(const std::shared_ptr<IViewerManager> &viewerManager)
    : KeyboardSelectionViewController(viewerManager, platform::logging::getLogger()) {}

KeyboardSelectionViewController::KeyboardSelectionViewController(
    const std::shared_ptr<IViewerManager> &viewerManager, platform::logging::Logger logger)
    : logger_(std::move(logger)), viewerManager_(settingspane::onlyViewerManager(viewerManager)) {}

// The identifiers looked up here are the ones buildKeyboardSelectionView assigns; renaming one in
// a single place breaks the link between control and outlet.
std::shared_ptr<ui::View> KeyboardSelectionViewController::loadView() {
    auto view = nib::loadView(keyboardSelectionNibName);
    if (!view) {
        return ViewController::loadView();
    }
    lblKeyboardAndMouseTitle = view->find<ui::TextField>("lblKeyboardAndMouseTitle");
    lblKeyboardTitle = view->find<ui::TextField>("lblKeyboardTitle");
    lblOption = view->find<ui::TextField>("lblOption");
    lblCommand = view->find<ui::TextField>("lblCommand");
    lblEnableRelativeMouseTitle = view->find<ui::TextField>("lblEnableRelativeMouseTitle");
    lblEnableRelativeMouseDescription = view->find<ui::TextField>("lblEnableRelativeMouseDescription");
    lblMouseTitle = view->find<ui::TextField>("lblMouseTitle");
    lblEnableRelativeMouseShortcutDescription = view->find<ui::TextField>("lblEnableRelativeMouseShortcutDescription");
    relativeMouseSwitch = view->find<ui::Switch>("relativeMouseSwitch");
    popupCommandKey = view->find<ui::PopUpButton>("popupCommandKey");
    popupOptionKey = view->find<ui::PopUpButton>("popupOptionKey");
    return view;
}

void KeyboardSelectionViewController::viewDidLoad() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Locks when an action fires, not when it is attached. The returned shared pointer keeps the
    // pane alive until that handler ends.
    auto self = [weak] { return std::static_pointer_cast<KeyboardSelectionViewController>(weak.lock()); };
    if (popupCommandKey) {
        popupCommandKey->setAction([self](ui::Control &sender) {
            if (auto pane = self()) {
                // The cast relies on this action being attached to a pop-up and nothing else; the
                // switch below has its own cast.
                pane->onPopupCommandKeySelection(static_cast<ui::PopUpButton &>(sender));
            }
        });
    }
    if (popupOptionKey) {
        popupOptionKey->setAction([self](ui::Control &sender) {
            if (auto pane = self()) {
                pane->onPopupOptionKeySelection(static_cast<ui::PopUpButton &>(sender));
            }
        });
    }
    if (relativeMouseSwitch) {
        relativeMouseSwitch->setAction([self](ui::Control &sender) {
            if (auto pane = self()) {
                pane->relativeMouseSwitchToggled(static_cast<ui::Switch &>(sender));
            }
        });
    }
    setupAccessibilityLabels();
}

// Reads the state again at each appearance, because the modes may have changed while the pane was
// hidden.
void KeyboardSelectionViewController::viewWillAppear() {
    ViewController::viewWillAppear();
    updateRelativeMouseSwitchState();
    updatePopupButtonState();
}

// Re-reads the switch alone. The pop-ups are left as they are until the pane next appears.
void KeyboardSelectionViewController::refreshIfVisible() {
    if (settingspane::isShownInVisibleWindow(*this)) {
        updateRelativeMouseSwitchState();
    }
}

void KeyboardSelectionViewController::setupAccessibilityLabels() {
    for (const auto &label :
         {lblKeyboardAndMouseTitle,
          lblKeyboardTitle,
          lblOption,
          lblCommand,
          lblEnableRelativeMouseTitle,
          lblEnableRelativeMouseDescription,
          lblMouseTitle,
          lblEnableRelativeMouseShortcutDescription}) {
        settingspane::labelWithOwnText(label);
    }
    // A switch has no text of its own, so it borrows the title beside it; without that title its
    // label becomes empty.
    if (relativeMouseSwitch) {
        relativeMouseSwitch->setAccessibilityLabel(
            lblEnableRelativeMouseTitle ? lblEnableRelativeMouseTitle->stringValue() : std::string());
    }
}

// Maps each mode to an item tag, 1 for enabled and 0 for disabled. With Option acting as Alt, tag
// 1 selects the "Alt" item. Selecting by tag leaves the titles free to change.
void KeyboardSelectionViewController::updatePopupButtonState() {
    auto manager = viewerManager_.lock();
    if (!manager) {
        logger_.error("ViewerManager is nil");
        return;
    }
    if (popupOptionKey) {
        (void)popupOptionKey->selectItemWithTag(manager->isOptionToAltEnabled() ? 1 : 0);
    }
    if (popupCommandKey) {
        (void)popupCommandKey->selectItemWithTag(manager->isCommandToControlEnabled() ? 1 : 0);
    }
}

void KeyboardSelectionViewController::onPopupCommandKeySelection(ui::PopUpButton &) {
    auto manager = viewerManager_.lock();
    if (!manager) {
        logger_.error("ViewerManager is nil");
        return;
    }
    // Covers both a missing pop-up and one without a selection; either way no mode is changed.
    auto item = popupCommandKey ? popupCommandKey->selectedItem() : nullptr;
    if (!item) {
        return;
    }
    const int tag = item->tag;
    const std::string title = item->title;
    // Applying comes before storing, so a mode the manager refuses never reaches the user
    // settings. On failure the pop-up goes back to the other item: if "Control" with tag 1 was
    // picked, 1 - 1 selects tag 0, "Windows key". That arithmetic needs exactly two items, tagged
    // 0 and 1.
    if (!manager->setCommandKeyMode(tag != 0)) {
        manager->showInfoNotification("ERROR", "Failed to set keyboard command key selection to " + title);
        logger_.error("Failed to set keyboard command key selection");
        (void)popupCommandKey->selectItemWithTag(1 - tag);
        return;
    }
    logger_.info("Updating user preference for keyboardCommandKeyAsControlKey");
    manager->updateViewerUserSetting(ViewerUserSetting::keyboardCommandKeyAsControlKey(tag == 1));
}

// Follows the same steps as onPopupCommandKeySelection, for the Option key: apply, go back on
// failure, store on success.
void KeyboardSelectionViewController::onPopupOptionKeySelection(ui::PopUpButton &) {
    auto manager = viewerManager_.lock();
    if (!manager) {
        logger_.error("ViewerManager is nil");
        return;
    }
    auto item = popupOptionKey ? popupOptionKey->selectedItem() : nullptr;
    if (!item) {
        return;
    }
    const int tag = item->tag;
    const std::string title = item->title;
    if (!manager->setOptionKeyMode(tag != 0)) {
        manager->showInfoNotification("ERROR", "Failed to set keyboard option key selection to " + title);
        logger_.error("Failed to set keyboard option key selection");
        (void)popupOptionKey->selectItemWithTag(1 - tag);
        return;
    }
    logger_.info("Updating user preference for keyboardOptionKeyAsAltKey");
    manager->updateViewerUserSetting(ViewerUserSetting::keyboardOptionKeyAsAltKey(tag == 1));
}

void KeyboardSelectionViewController::relativeMouseSwitchToggled(ui::Switch &sender) {
    auto manager = viewerManager_.lock();
    if (!manager) {
        return;
    }
    logger_.info(
        sender.isOn() ? "Enabling relative mouse mode for streaming session"
                      : "Disabling relative mouse mode for streaming session");
    // It toggles whatever the switch shows; the switch then shows the mode in force.
    const auto result = manager->triggerRelativeMouseMode();
    // A failure is logged and does not end the method, because the switch still has to be brought
    // back in line below.
    if (!result.success) {
        logger_.warning([&] { return "triggerRelativeMouseMode failed: " + result.errorMessage.value_or(""); });
    }
    // Needed after a failure too, since the click has already moved the switch. If the user turns
    // it on and the mode is still inactive, this sets it back to off.
    updateRelativeMouseSwitchState();
}

void KeyboardSelectionViewController::updateRelativeMouseSwitchState() {
    auto manager = viewerManager_.lock();
    if (!manager) {
        logger_.error("ViewerManager is nil");
        return;
    }
    if (relativeMouseSwitch) {
        relativeMouseSwitch->setState(
            manager->isRelativeMouseModeActive() ? ui::ControlState::on : ui::ControlState::off);
    }
}

} // namespace viewer
