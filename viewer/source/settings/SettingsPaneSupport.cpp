/*
 * Small helpers for settings panes that mirror a control's visible text into its accessibility
 * label, test whether a pane is on screen, and filter viewer managers by concrete type.
 */
#include "viewer/settings/SettingsPaneSupport.h"

#include "viewer/ViewerManager.h"

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace viewer::settingspane {

void labelWithOwnText(const std::shared_ptr<platform::ui::TextField> &label) {
    if (label) {
        label->setAccessibilityLabel(label->stringValue());
    }
}

void labelWithOwnText(const std::shared_ptr<platform::ui::Button> &button) {
    if (button) {
        button->setAccessibilityLabel(button->title());
    }
}

bool isShownInVisibleWindow(platform::ui::ViewController &controller) {
    // Tested first so that view() is asked only of a controller whose view is loaded.
    if (!controller.isViewLoaded()) {
        return false;
    }
    auto *window = controller.view()->window();
    return window != nullptr && window->isVisible();
}

// The cast is only a test: a ViewerManager comes back as the same pointer, while null or another
// implementation gives null.
std::shared_ptr<IViewerManager> onlyViewerManager(const std::shared_ptr<IViewerManager> &viewerManager) {
    return std::dynamic_pointer_cast<ViewerManager>(viewerManager) ? viewerManager : nullptr;
}

} // namespace viewer::settingspane
