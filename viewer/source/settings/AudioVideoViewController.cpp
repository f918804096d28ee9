/*
 * Connects the microphone, webcam and remember-settings controls of a settings pane to the viewer
 * manager. Data flows two ways: the update methods read the manager's state into the controls, and
 * the toggle handlers send a user's choice to the manager and then store it as a user setting.
 * webcamDevices_ and activeWebcam_ hold the last state read; the pop-up is filled from them and
 * the webcam switch takes its device from the list. The manager is held weakly, so after it is
 * gone the handlers and updates do nothing.
 */
#include "viewer/settings/AudioVideoViewController.h"

#include "viewer/IViewerManager.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerNibs.h"
#include "viewer/ViewerUserSetting.h"
#include "viewer/settings/SettingsPaneSupport.h"

#include "platform/logging/LogManager.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "protocols/DeviceEntity.h"

namespace viewer {

namespace ui = platform::ui;

namespace {

ui::ControlState stateOf(bool on) {
    return on ? ui::ControlState::on : ui::ControlState::off;
}

// A switch has no text of its own, so it borrows that of the label beside it. If the label is
// missing, the switch gets an empty accessibility label.
void labelWithTextOf(const std::shared_ptr<ui::Switch> &control, const std::shared_ptr<ui::TextField> &label) {
    if (control) {
        control->setAccessibilityLabel(label ? label->stringValue() : std::string());
    }
}

} // namespace

AudioVideoViewController::AudioVideoViewController(const std::shared_ptr<IViewerManager> &viewerManager)
    : AudioVideoViewController(viewerManager, platform::logging::getLogger()) {}

AudioVideoViewController::AudioVideoViewController(
    const std::shared_ptr<IViewerManager> &viewerManager, platform::logging::Logger logger)
    : logger_(std::move(logger)), viewerManager_(viewerManager) {}

std::shared_ptr<ui::View> AudioVideoViewController::loadView() {
    auto view = nib::loadView(audioVideoNibName);
    if (!view) {
        // With the base view the outlets stay null, so the code below tests controls before using
        // them.
        return ViewController::loadView();
    }
    microphoneSwitch = view->find<ui::Switch>("microphoneSwitch");
    webcamSwitch = view->find<ui::Switch>("webcamSwitch");
    videoDevicesPopupButton = view->find<ui::PopUpButton>("videoDevicesPopupButton");
    lblAudioVideoTitle = view->find<ui::TextField>("lblAudioVideoTitle");
    lblEnableMicrophone = view->find<ui::TextField>("lblEnableMicrophone");
    lblEnableWebcam = view->find<ui::TextField>("lblEnableWebcam");
    lblVideoTitle = view->find<ui::TextField>("lblVideoTitle");
    lblActiveWebcam = view->find<ui::TextField>("lblActiveWebcam");
    lblRemeberAVSettingsTitle = view->find<ui::TextField>("lblRemeberAVSettingsTitle");
    lblRemeberAVSettingsDescription = view->find<ui::TextField>("lblRemeberAVSettingsDescription");
    switchRemeberAVSettings = view->find<ui::Switch>("switchRemeberAVSettings");
    return view;
}

void AudioVideoViewController::viewDidLoad() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Locks the pane anew at each call. The actions live in controls that the pane owns, and a
    // strong capture would keep the pane alive through them.
    auto self = [weak] { return std::static_pointer_cast<AudioVideoViewController>(weak.lock()); };
    using SwitchAction = void (AudioVideoViewController::*)(ui::Switch &);
    // The sender can be cast to Switch because this lambda attaches the action to switches only;
    // the pop-up is wired separately below for the same reason.
    const auto connect = [self](const std::shared_ptr<ui::Switch> &control, SwitchAction action) {
        if (control) {
            control->setAction([self, action](ui::Control &sender) {
                if (auto pane = self()) {
                    ((*pane).*action)(static_cast<ui::Switch &>(sender));
                }
            });
        }
    };
    connect(microphoneSwitch, &AudioVideoViewController::microphoneSwitchToggled);
    connect(webcamSwitch, &AudioVideoViewController::webcamSwitchToggled);
    connect(switchRemeberAVSettings, &AudioVideoViewController::onRememberAVSettingsToggled);
    if (videoDevicesPopupButton) {
        videoDevicesPopupButton->setAction([self](ui::Control &sender) {
            if (auto pane = self()) {
                pane->webcamDeviceSelected(static_cast<ui::PopUpButton &>(sender));
            }
        });
    }
    setupAccessibilityLabels();
    updateRememberAVSettingsSwitch();
}

// Reads everything again each time the pane is about to appear, because devices and stored
// settings may have changed while it was hidden.
void AudioVideoViewController::viewWillAppear() {
    ViewController::viewWillAppear();
    updateAudioVideoControls();
    updateRememberAVSettingsSwitch();
}

// A hidden pane is skipped without loss, since viewWillAppear reads the same state before it is
// shown. The remember switch is not part of this refresh.
void AudioVideoViewController::refreshIfVisible() {
    if (settingspane::isShownInVisibleWindow(*this)) {
        updateAudioVideoControls();
    }
}

void AudioVideoViewController::setupAccessibilityLabels() {
    for (const auto &label :
         {lblAudioVideoTitle,
          lblEnableMicrophone,
          lblEnableWebcam,
          lblVideoTitle,
          lblActiveWebcam,
          lblRemeberAVSettingsTitle,
          lblRemeberAVSettingsDescription}) {
        settingspane::labelWithOwnText(label);
    }
    labelWithTextOf(microphoneSwitch, lblEnableMicrophone);
    labelWithTextOf(webcamSwitch, lblEnableWebcam);
    labelWithTextOf(switchRemeberAVSettings, lblRemeberAVSettingsDescription);
}

// Copies the manager's state into the controls. Whether a device is available decides if its
// switch can be used; whether it is active decides if the switch is on. With a webcam attached,
// the webcam switch is on and the pop-up is disabled.
void AudioVideoViewController::updateAudioVideoControls() {
    auto manager = viewerManager_.lock();
    if (!manager) {
        return;
    }
    if (microphoneSwitch) {
        microphoneSwitch->setEnabled(manager->isMicrophoneAvailable());
    }
    if (webcamSwitch) {
        webcamSwitch->setEnabled(manager->isWebcamAvailable());
    }
    const bool microphoneActive = manager->isMicrophoneActive();
    const auto attached = manager->getActiveWebcamName();
    if (microphoneSwitch) {
        microphoneSwitch->setState(stateOf(microphoneActive));
    }
    // The device pop-up can be used only while no webcam is attached.
    if (webcamSwitch) {
        webcamSwitch->setState(stateOf(attached.has_value()));
    }
    // Has to be set before populateWebcamDevices, which uses it to choose the selected item.
    activeWebcam_ = attached;
    if (videoDevicesPopupButton) {
        videoDevicesPopupButton->setEnabled(!attached);
    }
    populateWebcamDevices();
}

void AudioVideoViewController::populateWebcamDevices() {
    auto manager = viewerManager_.lock();
    if (!manager) {
        return;
    }
    // The list is refreshed even without a pop-up, because webcamSwitchToggled takes its device
    // from it.
    webcamDevices_ = manager->getWebcamDevices();
    if (!videoDevicesPopupButton) {
        return;
    }
    auto &popup = *videoDevicesPopupButton;
    popup.removeAllItems();
    for (const auto &device : webcamDevices_) {
        auto item = std::make_shared<ui::MenuItem>(device->name());
        // Keeps the device itself on the item, so webcamDeviceSelected need not look it up by
        // title, which could be ambiguous for two devices of the same name.
        item->representedValue = device;
        popup.addItem(std::move(item));
    }
    // With devices A and B and none attached, A is selected; with B attached, B is selected by its
    // title. An empty list passes -1, as there is no index 0 to select.
    if (!activeWebcam_) {
        popup.selectItem(popup.items().empty() ? -1 : 0);
    } else {
        (void)popup.selectItemWithTitle(*activeWebcam_);
    }
}

// The manager is asked first and the setting saved afterwards. The result of the request is
// discarded, so what gets stored is the position of the switch, not whether the microphone really
// started.
void AudioVideoViewController::microphoneSwitchToggled(ui::Switch &sender) {
    auto manager = viewerManager_.lock();
    if (!manager) {
        return;
    }
    const bool on = sender.isOn();
    if (on) {
        logger_.info("Enabling microphone for streaming session");
        (void)manager->enableMicrophone();
    } else {
        logger_.info("Disabling microphone for streaming session");
        (void)manager->disableMicrophone();
    }
    manager->updateViewerUserSetting(ViewerUserSetting::microphoneEnabled(on));
    logger_.info(std::string("MicrophoneEnabled saved as ") + (on ? "true" : "false") + " in user settings");
}

void AudioVideoViewController::webcamSwitchToggled(ui::Switch &sender) {
    auto manager = viewerManager_.lock();
    if (!manager) {
        return;
    }
    // These defaults are what gets stored when the switch is turned off, and also when it is
    // turned on with no device in the list: webcam false and an empty name.
    bool enabled = false;
    std::string name;
    if (sender.isOn()) {
        logger_.info("Enabling webcam for streaming session");
        // The first device is the item the pop-up selects while no webcam is attached.
        if (!webcamDevices_.empty()) {
            const auto &device = webcamDevices_.front();
            (void)manager->enableWebcam(device->id());
            name = device->name();
            enabled = true;
        }
        // Set by hand to match the rule in updateAudioVideoControls, without waiting for the next
        // refresh.
        if (videoDevicesPopupButton) {
            videoDevicesPopupButton->setEnabled(false);
        }
    } else {
        logger_.info("Disabling webcam for streaming session");
        (void)manager->disableWebcam();
        if (videoDevicesPopupButton) {
            videoDevicesPopupButton->setEnabled(true);
        }
    }
    manager->updateViewerUserSetting(ViewerUserSetting::webcamEnabled(enabled));
    manager->updateViewerUserSetting(ViewerUserSetting::lastActiveWebcamName(name));
}

// Choosing a device attaches it straight away, without using the webcam switch. This method leaves
// the switch and the pop-up's enabled state alone; they follow at the next
// updateAudioVideoControls.
void AudioVideoViewController::webcamDeviceSelected(ui::PopUpButton &sender) {
    auto item = sender.selectedItem();
    if (!item) {
        logger_.error("No webcam device selected");
        return;
    }
    logger_.info([&] { return "Received webcam selection for " + item->title; });
    // The pointer form of any_cast gives null for a wrong or empty value instead of throwing. The
    // type has to match exactly what populateWebcamDevices stored, so a change to the pointer type
    // there must be made here as well.
    const auto *device = std::any_cast<std::shared_ptr<protocols::DeviceEntity>>(&item->representedValue);
    auto manager = viewerManager_.lock();
    if (device == nullptr || !*device || !manager) {
        return;
    }
    (void)manager->enableWebcam((*device)->id());
    manager->updateViewerUserSetting(ViewerUserSetting::lastActiveWebcamName((*device)->name()));
}

// Turning the switch on also stores the present positions of the other switches, so that there is
// something to remember before the user touches them again. With the microphone on and the webcam
// off, the values stored are true, false and an empty name. Turning it off stores the flag alone.
void AudioVideoViewController::onRememberAVSettingsToggled(ui::Switch &sender) {
    auto manager = viewerManager_.lock();
    if (!manager) {
        return;
    }
    const bool on = sender.isOn();
    logger_.info(
        on ? "Enabling Remember Audio/Video Settings for each session"
           : "Disabling Remember Audio/Video Settings for each session");
    // The flag first: the microphone and webcam values are kept only while it is set.
    manager->updateViewerUserSetting(ViewerUserSetting::rememberAVSettingsForEachSession(on));
    if (!on) {
        return;
    }
    const bool microphone = microphoneSwitch && microphoneSwitch->isOn();
    const bool webcam = webcamSwitch && webcamSwitch->isOn();
    // The name comes from the attached webcam, not from the pop-up's selection, and falls back to
    // an empty string if the manager reports none.
    const std::string name = webcam ? manager->getActiveWebcamName().value_or("") : std::string();
    manager->updateViewerUserSetting(ViewerUserSetting::microphoneEnabled(microphone));
    manager->updateViewerUserSetting(ViewerUserSetting::webcamEnabled(webcam));
    manager->updateViewerUserSetting(ViewerUserSetting::lastActiveWebcamName(name));
}

// The switch can be on only if the feature is present and the flag is stored. Feature and flag
// give on; feature without flag gives off but usable; no feature gives off and disabled.
void AudioVideoViewController::updateRememberAVSettingsSwitch() {
    auto manager = viewerManager_.lock();
    if (!manager) {
        return;
    }
    auto config = manager->getViewerConfiguration();
    // No configuration counts as no feature.
    const bool feature = config && config->viewerFeatureConfiguration.rememberUserSettingsFeature;
    const bool stored = manager->isRememberAVSettingsForEachSession();
    if (switchRemeberAVSettings) {
        switchRemeberAVSettings->setEnabled(feature);
    }
    // A flag left over from a time when the feature was present is cleared in the settings too,
    // since the user could not turn it off through the disabled switch.
    if (!feature && stored) {
        manager->updateViewerUserSetting(ViewerUserSetting::rememberAVSettingsForEachSession(false));
        if (switchRemeberAVSettings) {
            switchRemeberAVSettings->setState(ui::ControlState::off);
        }
        return;
    }
    if (switchRemeberAVSettings) {
        switchRemeberAVSettings->setState(stateOf(feature && stored));
    }
}

} // namespace viewer
