/*
 * Lets the user choose streaming mode, resolution and high-DPI mode, and shows the values in use.
 * Before the pane appears, its controls are filled from the viewer manager; the handlers send a
 * choice back, and mode and resolution are also stored as user settings. supportedDisplayProfiles_
 * links the pop-up to the resolutions: items carry a resolution's tag, and the handler uses it to
 * find the resolution again. The pop-up is rebuilt in a main-thread task, while the list behind it
 * is replaced at once. Manager and viewer are held weakly and locked for each operation.
 */
#include "viewer/settings/DisplaySettingsViewController.h"

#include "viewer/IViewerManager.h"
#include "viewer/TarnikViewerDelegate.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerDisplayStreamingMode.h"
#include "viewer/ViewerNibs.h"
#include "viewer/ViewerUserSetting.h"
#include "viewer/settings/SettingsPaneSupport.h"

#include "platform/async/MainThread.h"
#include "platform/logging/LogManager.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"

namespace viewer {

namespace ui = platform::ui;

DisplaySettingsViewController::DisplaySettingsViewController(const std::shared_ptr<IViewerManager> &viewerManager)
    : DisplaySettingsViewController(viewerManager, platform::logging::getLogger()) {}

// The one object passed in is kept under two weak references: viewerManager_ for state and
// settings, and tarnikViewer_ for the resize request in changeDisplayResolution.
DisplaySettingsViewController::DisplaySettingsViewController(
    const std::shared_ptr<IViewerManager> &viewerManager, platform::logging::Logger logger)
    : logger_(std::move(logger)), viewerManager_(settingspane::onlyViewerManager(viewerManager)),
      tarnikViewer_(viewerManager) {}

std::shared_ptr<ui::View> DisplaySettingsViewController::loadView() {
    auto view = nib::loadView(displaySettingsNibName);
    if (!view) {
        // The outlets stay null on this path, and each later use has to test for that.
        return ViewController::loadView();
    }
    bestResponsivenessRadioButton = view->find<ui::Button>("bestResponsivenessRadioButton");
    bestQualityRadioButton = view->find<ui::Button>("bestQualityRadioButton");
    displayResolutionPopup = view->find<ui::PopUpButton>("displayResolutionPopup");
    highDpiModeBox = view->find<ui::Box>("highDpiModeBox");
    highDpiModeSwitch = view->find<ui::Switch>("highDpiModeSwitch");
    lblDisplayTitle = view->find<ui::TextField>("lblDisplayTitle");
    lblDisplayResolution = view->find<ui::TextField>("lblDisplayResolution");
    lblStreamingMode = view->find<ui::TextField>("lblStreamingMode");
    lblHighDpiTitle = view->find<ui::TextField>("lblHighDpiTitle");
    lblHighDpiDescription = view->find<ui::TextField>("lblHighDpiDescription");
    return view;
}

void DisplaySettingsViewController::viewDidLoad() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Gives the actions a way to reach the pane without owning it. The controls belong to the
    // pane's view, so a strong reference would form a cycle.
    auto self = [weak] { return std::static_pointer_cast<DisplaySettingsViewController>(weak.lock()); };
    if (bestResponsivenessRadioButton) {
        bestResponsivenessRadioButton->setAction([self](ui::Control &sender) {
            if (auto pane = self()) {
                pane->onBestResponsivenessRadioButtonSelection(static_cast<ui::Button &>(sender));
            }
        });
    }
    if (bestQualityRadioButton) {
        bestQualityRadioButton->setAction([self](ui::Control &sender) {
            if (auto pane = self()) {
                pane->onBestQualityRadioButtonSelection(static_cast<ui::Button &>(sender));
            }
        });
    }
    if (displayResolutionPopup) {
        displayResolutionPopup->setAction([self](ui::Control &sender) {
            if (auto pane = self()) {
                pane->onDisplayResolutionPopupSelection(static_cast<ui::PopUpButton &>(sender));
            }
        });
    }
    if (highDpiModeSwitch) {
        highDpiModeSwitch->setAction([self](ui::Control &sender) {
            if (auto pane = self()) {
                pane->highDpiModeSwitchToggled(static_cast<ui::Switch &>(sender));
            }
        });
    }
    setupAccessibilityLabels();
}

void DisplaySettingsViewController::viewWillAppear() {
    ViewController::viewWillAppear();
    updateStreamingMode();
    updateDisplayResolutions();
    updateHighDpiMode();
}

// Brings a visible pane in line with the session without rebuilding the pop-up: the items and
// their tags are those of the last updateDisplayResolutions. A hidden pane can wait, as
// viewWillAppear reads everything again.
void DisplaySettingsViewController::refreshCurrentDisplayResolution() {
    auto manager = viewerManager_.lock();
    if (!manager) {
        logger_.error("ViewerManager is nil");
        return;
    }
    if (!settingspane::isShownInVisibleWindow(*this)) {
        return;
    }
    if (displayResolutionPopup) {
        (void)displayResolutionPopup->selectItemWithTag(
            static_cast<int>(manager->getCurrentDisplayResolution()->tag()));
    }
    // The streaming mode too: a pane shown while the session reconnected has no mode to show until the new
    // adapter streams, and the refresh after its first layout is the next time the pane hears of the session.
    updateStreamingMode();
}

void DisplaySettingsViewController::setupAccessibilityLabels() {
    for (const auto &label :
         {lblDisplayTitle, lblDisplayResolution, lblStreamingMode, lblHighDpiTitle, lblHighDpiDescription}) {
        settingspane::labelWithOwnText(label);
    }
    // The radio buttons carry their own titles, so they need no separate text field for their
    // label.
    settingspane::labelWithOwnText(bestResponsivenessRadioButton);
    settingspane::labelWithOwnText(bestQualityRadioButton);
}

void DisplaySettingsViewController::updateDisplayResolutions() {
    auto manager = viewerManager_.lock();
    if (!manager) {
        logger_.error("ViewerManager is nil");
        return;
    }
    // Stored before the task is queued, because the task fills the pop-up from this member and the
    // lookups by tag and name search it.
    supportedDisplayProfiles_ = manager->getSupportedDisplayResolutions();
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The pane is captured weakly, so a pane closed in the meantime is skipped. The manager is
    // captured strongly, as the task still asks it for the current resolution at the end.
    platform::async::executeOnMainThread([weak, manager] {
        auto self = std::static_pointer_cast<DisplaySettingsViewController>(weak.lock());
        if (!self || !self->displayResolutionPopup) {
            return;
        }
        auto &popup = *self->displayResolutionPopup;
        popup.removeAllItems();
        for (const auto &resolution : self->supportedDisplayProfiles_) {
            popup.addItem(resolution->name());
        }
        // Items are added by title alone, so their tags are filled in afterwards by looking the
        // title up in the list. This must come before the selection below, which goes by tag.
        // Names should be unique: two resolutions with the same name would both resolve to the
        // first one's tag.
        for (const auto &item : popup.items()) {
            if (auto resolution = self->findResolution(item->title)) {
                item->tag = static_cast<int>(resolution->tag());
            }
        }
        (void)popup.selectItemWithTag(static_cast<int>(manager->getCurrentDisplayResolution()->tag()));
    });
}

// The mode has three cases: no value turns both radio buttons off, true selects best quality and
// false selects best responsiveness.
void DisplaySettingsViewController::updateStreamingMode() {
    auto manager = viewerManager_.lock();
    if (!manager) {
        logger_.error("ViewerManager is nil");
        return;
    }
    const auto mode = manager->getDisplayMode();
    const auto set = [](const std::shared_ptr<ui::Button> &button, bool on) {
        if (button) {
            button->setState(on ? ui::ControlState::on : ui::ControlState::off);
        }
    };
    // Tests whether a value is present, not the value itself; a present false is a valid mode and
    // is handled in the last branch.
    if (!mode) {
        logger_.error("Error retreiving current streaming mode");
        set(bestResponsivenessRadioButton, false);
        set(bestQualityRadioButton, false);
    } else if (*mode) {
        logger_.info("Current streaming mode: Best Quality");
        set(bestResponsivenessRadioButton, false);
        set(bestQualityRadioButton, true);
    } else {
        logger_.info("Current streaming mode: Best Responsiveness");
        set(bestResponsivenessRadioButton, true);
        set(bestQualityRadioButton, false);
    }
}

void DisplaySettingsViewController::onBestResponsivenessRadioButtonSelection(ui::Button &sender) {
    selectStreamingMode(sender, false);
}

void DisplaySettingsViewController::onBestQualityRadioButtonSelection(ui::Button &sender) {
    selectStreamingMode(sender, true);
}

// Shared by both radio buttons. The chosen button is already on when this runs, so the method
// turns the other one off and asks the manager for the mode. If the manager refuses, the user is
// notified and the two buttons swap back.
void DisplaySettingsViewController::selectStreamingMode(ui::Button &sender, bool bestQuality) {
    auto manager = viewerManager_.lock();
    if (!manager) {
        logger_.error("ViewerManager is nil");
        return;
    }
    // A click that leaves the button off is no choice, so neither the mode nor the setting is
    // changed.
    if (sender.state() != ui::ControlState::on) {
        return;
    }
    const auto &chosen = bestQuality ? bestQualityRadioButton : bestResponsivenessRadioButton;
    const auto &other = bestQuality ? bestResponsivenessRadioButton : bestQualityRadioButton;
    logger_.info(
        bestQuality ? "Setting dispay mode for streaming session to: Best quality"
                    : "Setting display mode for streaming session to: Best responsiveness");
    // The pair is kept exclusive by hand here, ahead of the request, so the buttons already show
    // the new choice while the manager is asked.
    if (other) {
        other->setState(ui::ControlState::off);
    }
    if (!manager->setDisplayMode(bestQuality)) {
        const std::string message = bestQuality ? "Failed to set display mode to best quality"
                                                : "Failed to set display mode to best responsiveness";
        manager->showInfoNotification("ERROR", message);
        logger_.error(message);
        if (chosen) {
            chosen->setState(ui::ControlState::off);
        }
        if (other) {
            other->setState(ui::ControlState::on);
        }
    }
    // The mode the user clicked is the lasting choice, also when the adapter refused it now.
    const auto mode =
        bestQuality ? ViewerDisplayStreamingMode::BestQuality : ViewerDisplayStreamingMode::BestResponsiveness;
    manager->updateViewerUserSetting(ViewerUserSetting::displayStreamingMode(std::string(rawValue(mode))));
}

void DisplaySettingsViewController::onDisplayResolutionPopupSelection(ui::PopUpButton &sender) {
    auto item = sender.selectedItem();
    // The tag was set in updateDisplayResolutions. A missing selection and a tag that is not in
    // the list both give null and end in the same error.
    auto resolution = item ? findResolution(item->tag) : nullptr;
    if (!resolution) {
        logger_.error("Invalid size selected");
        return;
    }
    // Only a resolution the viewer took is the user's lasting choice; a refused one was just reported as failed.
    if (changeDisplayResolution(resolution)) {
        if (auto manager = viewerManager_.lock()) {
            manager->updateViewerUserSetting(ViewerUserSetting::displayResolution(resolution));
        }
    }
}

// Returns true only if the viewer accepted the size, and selectedResolution_ changes only then. A
// refusal is reported to the user and logged. If viewer or manager is gone, the result is false
// without a notification, since there is no manager left to show one.
bool DisplaySettingsViewController::changeDisplayResolution(const std::shared_ptr<const ViewerDisplayResolution> &to) {
    logger_.info([&] { return "Changing display resolution request to: " + to->description(); });
    auto viewer = tarnikViewer_.lock();
    auto manager = viewerManager_.lock();
    if (!viewer || !manager) {
        return false;
    }
    if (viewer->updateStreamingViewSize(to)) {
        selectedResolution_ = to;
        return true;
    }
    auto delegate = manager->tarnikViewerDelegate();
    // The delegate may supply translated texts; without one, the English defaults are shown. The
    // title and the message are looked up as different kinds of text.
    const std::string title =
        delegate ? delegate->onTranslationRequest(ViewerTranslateType::label, "Error", "Error") : "Error";
    const std::string defaultMessage = "Failed to update display resolution.";
    const std::string message =
        delegate ? delegate->onTranslationRequest(
                       ViewerTranslateType::errorMessage, "FailedToUpdateDisplayResolution", defaultMessage)
                 : defaultMessage;
    manager->showInfoNotification(title, message);
    logger_.error([&] { return "Failed to update resolution to: " + to->description(); });
    return false;
}

// Returns the first match or null. The search covers the list from the last
// updateDisplayResolutions, so a resolution that has since left the list is not found.
std::shared_ptr<const ViewerDisplayResolution> DisplaySettingsViewController::findResolution(int tag) const {
    for (const auto &resolution : supportedDisplayProfiles_) {
        if (resolution->tag() == tag) {
            return resolution;
        }
    }
    return nullptr;
}

// Used while tagging the pop-up's items, when the title is all that is known of them. The
// comparison is exact, including case.
std::shared_ptr<const ViewerDisplayResolution>
DisplaySettingsViewController::findResolution(const std::string &name) const {
    for (const auto &resolution : supportedDisplayProfiles_) {
        if (resolution->name() == name) {
            return resolution;
        }
    }
    return nullptr;
}

void DisplaySettingsViewController::highDpiModeSwitchToggled(ui::Switch &sender) {
    auto manager = viewerManager_.lock();
    if (!manager) {
        return;
    }
    // Read before the change, so that the manager's answer afterwards can be compared with it.
    const bool before = manager->isHighDpiModeEnabled();
    logger_.info(
        sender.isOn() ? "Enabling HighDPI Mode for streaming session"
                      : "Disabling  HighDPI Mode for streaming session");
    manager->setIsHighDpiModeEnabled(sender.isOn());
    // Goes by what the manager reports, not by the switch. From off, a request that takes effect
    // reads true and the view is resized at the current resolution; one that has no effect still
    // reads false, and the resize is skipped.
    if (manager->isHighDpiModeEnabled() != before) {
        (void)manager->updateStreamingViewSize(manager->getCurrentDisplayResolution());
    }
}

// Without a configuration or without the feature, the whole box is hidden and the switch keeps its
// old state, as nobody can see it. Otherwise the box is shown again explicitly, because an earlier
// call may have hidden it.
void DisplaySettingsViewController::updateHighDpiMode() {
    auto manager = viewerManager_.lock();
    if (!manager) {
        logger_.error("ViewerManager is nil");
        return;
    }
    auto config = manager->getViewerConfiguration();
    if (!config || !config->viewerFeatureConfiguration.highDpiModeFeature) {
        if (highDpiModeBox) {
            highDpiModeBox->setHidden(true);
        }
        return;
    }
    if (highDpiModeBox) {
        highDpiModeBox->setHidden(false);
    }
    if (highDpiModeSwitch) {
        highDpiModeSwitch->setState(manager->isHighDpiModeEnabled() ? ui::ControlState::on : ui::ControlState::off);
    }
}

} // namespace viewer
