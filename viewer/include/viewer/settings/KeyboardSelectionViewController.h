#pragma once

#include "viewer/settings/IKeyboardSelectionViewController.h"

#include "platform/logging/Logger.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace platform::ui {
class PopUpButton;
class Switch;
class TextField;
} // namespace platform::ui

namespace viewer {

class IViewerManager;

// The keyboard pane (the layout "KeyboardSelectionView"): whether the Command key is sent as Control and the
// Option key as Alt (pop-ups with one item tagged 1, "mapped", and one tagged 0), and the relative mouse switch.
// A mapping is set through the adapter and reported as the user's setting only once the adapter took it. It keeps
// the viewer manager only when that is the viewer's ViewerManager. Main thread only.
class KeyboardSelectionViewController final : public platform::ui::ViewController,
                                              public IKeyboardSelectionViewController {
public:
    static constexpr const char *keyboardSelectionNibName = "KeyboardSelectionView";

    explicit KeyboardSelectionViewController(const std::shared_ptr<IViewerManager> &viewerManager);
    KeyboardSelectionViewController(
        const std::shared_ptr<IViewerManager> &viewerManager, platform::logging::Logger logger);

    void viewWillAppear() override;
    // The relative mouse switch again from the live state, while the pane shows in a visible window.
    void refreshIfVisible() override;

    // The actions of the controls.
    void onPopupCommandKeySelection(platform::ui::PopUpButton &sender);
    void onPopupOptionKeySelection(platform::ui::PopUpButton &sender);
    void relativeMouseSwitchToggled(platform::ui::Switch &sender);

    // The outlets, once the view is loaded.
    std::shared_ptr<platform::ui::TextField> lblKeyboardAndMouseTitle;
    std::shared_ptr<platform::ui::TextField> lblKeyboardTitle;
    std::shared_ptr<platform::ui::TextField> lblOption;
    std::shared_ptr<platform::ui::TextField> lblCommand;
    std::shared_ptr<platform::ui::TextField> lblEnableRelativeMouseTitle;
    std::shared_ptr<platform::ui::TextField> lblEnableRelativeMouseDescription;
    std::shared_ptr<platform::ui::TextField> lblMouseTitle;
    std::shared_ptr<platform::ui::TextField> lblEnableRelativeMouseShortcutDescription;
    std::shared_ptr<platform::ui::Switch> relativeMouseSwitch;
    std::shared_ptr<platform::ui::PopUpButton> popupCommandKey;
    std::shared_ptr<platform::ui::PopUpButton> popupOptionKey;

protected:
    std::shared_ptr<platform::ui::View> loadView() override;
    void viewDidLoad() override;

private:
    void setupAccessibilityLabels();
    void updatePopupButtonState();
    void updateRelativeMouseSwitchState();

    platform::logging::Logger logger_;
    // Weak: the viewer owns the settings window and with it this pane.
    std::weak_ptr<IViewerManager> viewerManager_;
};

} // namespace viewer
