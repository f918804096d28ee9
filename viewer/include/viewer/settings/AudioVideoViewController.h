#pragma once

#include "viewer/settings/IAudioVideoViewController.h"

#include "platform/logging/Logger.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class PopUpButton;
class Switch;
class TextField;
} // namespace platform::ui

namespace protocols {
class DeviceEntity;
}

namespace viewer {

class IViewerManager;

// The audio and video pane (the layout "AudioVideoView"): the session's microphone and webcam switches, the
// webcam to redirect (a pop-up whose items carry the devices) and whether these choices are remembered from one
// session to the next. The switches always show the live state the viewer reports; every choice is also reported
// as the user's setting. Main thread only.
class AudioVideoViewController final : public platform::ui::ViewController, public IAudioVideoViewController {
public:
    static constexpr const char *audioVideoNibName = "AudioVideoView";

    explicit AudioVideoViewController(const std::shared_ptr<IViewerManager> &viewerManager);
    AudioVideoViewController(const std::shared_ptr<IViewerManager> &viewerManager, platform::logging::Logger logger);

    void viewWillAppear() override;
    // The controls again from the live state, while the pane shows in a visible window.
    void refreshIfVisible() override;

    // The actions of the controls.
    void microphoneSwitchToggled(platform::ui::Switch &sender);
    void webcamSwitchToggled(platform::ui::Switch &sender);
    void webcamDeviceSelected(platform::ui::PopUpButton &sender);
    void onRememberAVSettingsToggled(platform::ui::Switch &sender);

    // The devices of the last filling of the pop-up, and the webcam the last refresh found attached.
    [[nodiscard]] const std::vector<std::shared_ptr<protocols::DeviceEntity>> &webcamDevices() const {
        return webcamDevices_;
    }
    [[nodiscard]] const std::optional<std::string> &activeWebcam() const { return activeWebcam_; }

    // The outlets, once the view is loaded.
    std::shared_ptr<platform::ui::Switch> microphoneSwitch;
    std::shared_ptr<platform::ui::Switch> webcamSwitch;
    std::shared_ptr<platform::ui::PopUpButton> videoDevicesPopupButton;
    std::shared_ptr<platform::ui::TextField> lblAudioVideoTitle;
    std::shared_ptr<platform::ui::TextField> lblEnableMicrophone;
    std::shared_ptr<platform::ui::TextField> lblEnableWebcam;
    std::shared_ptr<platform::ui::TextField> lblVideoTitle;
    std::shared_ptr<platform::ui::TextField> lblActiveWebcam;
    std::shared_ptr<platform::ui::TextField> lblRemeberAVSettingsTitle;
    std::shared_ptr<platform::ui::TextField> lblRemeberAVSettingsDescription;
    std::shared_ptr<platform::ui::Switch> switchRemeberAVSettings;

protected:
    std::shared_ptr<platform::ui::View> loadView() override;
    void viewDidLoad() override;

private:
    void setupAccessibilityLabels();
    void updateAudioVideoControls();
    void populateWebcamDevices();
    void updateRememberAVSettingsSwitch();

    platform::logging::Logger logger_;
    // Weak: the viewer owns the settings window and with it this pane.
    std::weak_ptr<IViewerManager> viewerManager_;
    std::vector<std::shared_ptr<protocols::DeviceEntity>> webcamDevices_;
    std::optional<std::string> activeWebcam_;
};

} // namespace viewer
