#pragma once

#include "viewer/settings/IRegionalSettingsViewController.h"

#include "platform/async/Task.h"
#include "platform/logging/Logger.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace platform::ui {
class PopUpButton;
class TextField;
} // namespace platform::ui

namespace viewer {

class IViewerManager;
class TarnikViewer;

// The language and region pane (the layout "RegionalSettingsView"): the remote session's locale, time zone and
// input method in three pop-ups, filled once, when the view loads, from what the application supports (each list
// sorted by code point after canonical composition) and selected by the values in effect. Picking another item
// saves all three through the application at once, with the pop-ups disabled until the save ends; a failed save
// tells the user and puts back the values in effect, a successful one makes the saved values the ones in effect.
// Main thread only.
class RegionalSettingsViewController final : public platform::ui::ViewController,
                                             public IRegionalSettingsViewController {
public:
    static constexpr const char *regionalSettingsNibName = "RegionalSettingsView";

    explicit RegionalSettingsViewController(const std::shared_ptr<IViewerManager> &viewerManager);
    RegionalSettingsViewController(
        const std::shared_ptr<IViewerManager> &viewerManager, platform::logging::Logger logger);

    // Saves the three selections in a task on the main thread (the pop-ups' actions call it when their selection
    // differs from the value in effect).
    void onSavePressed();
    void onPopupTimeZoneBtnSelection(platform::ui::PopUpButton &sender);
    void onPopupLocaleBtnSelection(platform::ui::PopUpButton &sender);
    void onPopupInputMethodBtnPopupSelection(platform::ui::PopUpButton &sender);

    // The values in effect, as last read from the application or saved.
    [[nodiscard]] const std::string &currentTimezoneValue() const { return _currentTimezoneValue; }
    [[nodiscard]] const std::string &currentLocaleValue() const { return _currentLocaleValue; }
    [[nodiscard]] const std::string &currentInputMethodsValue() const { return _currentInputMethodsValue; }

    // The outlets, once the view is loaded.
    std::shared_ptr<platform::ui::TextField> lblTimeZoneTitle;
    std::shared_ptr<platform::ui::TextField> lblLocaleTitle;
    std::shared_ptr<platform::ui::TextField> lblInputMethodTitle;
    std::shared_ptr<platform::ui::TextField> lblLocaleDescription;
    std::shared_ptr<platform::ui::TextField> lblInputMethodDescription;
    std::shared_ptr<platform::ui::TextField> lblSessionDescription;
    std::shared_ptr<platform::ui::TextField> lblSessionTitle;
    std::shared_ptr<platform::ui::TextField> lblLanguageAndRegion;
    std::shared_ptr<platform::ui::PopUpButton> popupInputMethodBtn;
    std::shared_ptr<platform::ui::PopUpButton> popupLocaleBtn;
    std::shared_ptr<platform::ui::PopUpButton> popupTimeZoneBtn;

protected:
    std::shared_ptr<platform::ui::View> loadView() override;
    void viewDidLoad() override;

private:
    static platform::async::Task<void> save(std::shared_ptr<RegionalSettingsViewController> self);
    void loadCurrentRegionalSettings();
    void applyAccessibilityLabels();
    void saveIfSelectionChanged(platform::ui::PopUpButton &popup, const std::string &currentValue);
    void setPopupsEnabled(bool enabled);
    void selectRegionalSettings(const std::string &locale, const std::string &timezone, const std::string &inputMethod);

    std::string _currentTimezoneValue;
    std::string _currentLocaleValue;
    std::string _currentInputMethodsValue;
    platform::logging::Logger logger_;
    // Weak: the viewer owns the settings window and with it this pane.
    std::weak_ptr<TarnikViewer> tarnikViewer_;
};

} // namespace viewer
