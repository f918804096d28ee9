#pragma once

#include "viewer/settings/IDisplaySettingsViewController.h"

#include "platform/logging/Logger.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace platform::ui {
class Box;
class Button;
class PopUpButton;
class Switch;
class TextField;
} // namespace platform::ui

namespace viewer {

class IViewerManager;
class TarnikViewer;
class ViewerDisplayResolution;

// The display pane of the settings window (the layout "DisplaySettingsView"): the remote display's resolution
// (a pop-up whose items carry the resolutions' tags), the streaming mode (two radio buttons) and, where the
// session's features have it, the high-DPI switch. Every value shown is read from the viewer when the pane
// appears; a change is applied through the viewer at once. An accepted resolution and every clicked streaming
// mode are reported as the user's setting; a refused resolution is not (the user was just told it failed).
// Main thread only.
class DisplaySettingsViewController final : public platform::ui::ViewController, public IDisplaySettingsViewController {
public:
    static constexpr const char *displaySettingsNibName = "DisplaySettingsView";

    // Keeps |viewerManager| for its queries only when it is the viewer's ViewerManager; the resolution is changed
    // through it as the viewer in any case.
    explicit DisplaySettingsViewController(const std::shared_ptr<IViewerManager> &viewerManager);
    DisplaySettingsViewController(
        const std::shared_ptr<IViewerManager> &viewerManager, platform::logging::Logger logger);

    void viewWillAppear() override;
    // Selects the current resolution's item again while the pane shows in a visible window.
    void refreshCurrentDisplayResolution() override;

    // The actions of the controls.
    void onBestResponsivenessRadioButtonSelection(platform::ui::Button &sender);
    void onBestQualityRadioButtonSelection(platform::ui::Button &sender);
    void onDisplayResolutionPopupSelection(platform::ui::PopUpButton &sender);
    void highDpiModeSwitchToggled(platform::ui::Switch &sender);

    // The resolutions the pop-up shows, in its order, as of the last appearance.
    [[nodiscard]] const std::vector<std::shared_ptr<const ViewerDisplayResolution>> &supportedDisplayProfiles() const {
        return supportedDisplayProfiles_;
    }
    // The last resolution the viewer accepted from this pane.
    [[nodiscard]] const std::shared_ptr<const ViewerDisplayResolution> &selectedResolution() const {
        return selectedResolution_;
    }

    // The outlets, once the view is loaded.
    std::shared_ptr<platform::ui::Button> bestResponsivenessRadioButton;
    std::shared_ptr<platform::ui::Button> bestQualityRadioButton;
    std::shared_ptr<platform::ui::PopUpButton> displayResolutionPopup;
    std::shared_ptr<platform::ui::Box> highDpiModeBox;
    std::shared_ptr<platform::ui::Switch> highDpiModeSwitch;
    std::shared_ptr<platform::ui::TextField> lblDisplayTitle;
    std::shared_ptr<platform::ui::TextField> lblDisplayResolution;
    std::shared_ptr<platform::ui::TextField> lblStreamingMode;
    std::shared_ptr<platform::ui::TextField> lblHighDpiTitle;
    std::shared_ptr<platform::ui::TextField> lblHighDpiDescription;

protected:
    std::shared_ptr<platform::ui::View> loadView() override;
    void viewDidLoad() override;

private:
    void setupAccessibilityLabels();
    void updateDisplayResolutions();
    void updateStreamingMode();
    // The mode radio button |sender| turned on: best quality or best responsiveness.
    void selectStreamingMode(platform::ui::Button &sender, bool bestQuality);
    // Whether the viewer accepted |resolution|.
    bool changeDisplayResolution(const std::shared_ptr<const ViewerDisplayResolution> &to);
    [[nodiscard]] std::shared_ptr<const ViewerDisplayResolution> findResolution(int tag) const;
    [[nodiscard]] std::shared_ptr<const ViewerDisplayResolution> findResolution(const std::string &name) const;
    void updateHighDpiMode();

    platform::logging::Logger logger_;
    // Weak: the viewer owns the settings window and with it this pane.
    std::weak_ptr<IViewerManager> viewerManager_;
    std::weak_ptr<TarnikViewer> tarnikViewer_;
    std::shared_ptr<const ViewerDisplayResolution> selectedResolution_;
    std::vector<std::shared_ptr<const ViewerDisplayResolution>> supportedDisplayProfiles_;
};

} // namespace viewer
