#pragma once

#include <memory>

namespace platform::ui {
class Button;
class TextField;
class ViewController;
} // namespace platform::ui

namespace viewer {

class IViewerManager;

// What the settings panes share. Main thread only.
namespace settingspane {

// Gives the control its own text (a label's string, a button's title) as its accessibility label; nothing for null.
void labelWithOwnText(const std::shared_ptr<platform::ui::TextField> &label);
void labelWithOwnText(const std::shared_ptr<platform::ui::Button> &button);
// Whether the controller's view is loaded, in a window, and that window is visible.
[[nodiscard]] bool isShownInVisibleWindow(platform::ui::ViewController &controller);
// |viewerManager| when it is the viewer's own ViewerManager, else null.
[[nodiscard]] std::shared_ptr<IViewerManager> onlyViewerManager(const std::shared_ptr<IViewerManager> &viewerManager);

} // namespace settingspane

} // namespace viewer
