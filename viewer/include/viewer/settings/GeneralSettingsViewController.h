#pragma once

#include "viewer/settings/IGeneralSettingsViewController.h"

#include "platform/logging/Logger.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace platform::ui {
class Button;
class TextField;
} // namespace platform::ui

namespace viewer {

class IViewerManager;

// The general pane (the layout "GeneralSettingsView"): a text about the desktop's appearance and a link that asks
// the desktop to open its appearance settings. Main thread only.
class GeneralSettingsViewController final : public platform::ui::ViewController, public IGeneralSettingsViewController {
public:
    static constexpr const char *generalSettingsNibName = "GeneralSettingsView";
    static constexpr const char *appearanceSettingsUrl = "x-apple.systempreferences:com.apple.preference.appearance";

    explicit GeneralSettingsViewController(const std::shared_ptr<IViewerManager> &viewerManager);
    GeneralSettingsViewController(
        const std::shared_ptr<IViewerManager> &viewerManager, platform::logging::Logger logger);

    // Nothing to refresh.
    void refreshIfVisible() override;
    void onOpenAppearanceSelected();

    // The outlets, once the view is loaded.
    std::shared_ptr<platform::ui::TextField> lblGeneralTitle;
    std::shared_ptr<platform::ui::TextField> lblAppearance;
    std::shared_ptr<platform::ui::Button> btnAppearance;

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
