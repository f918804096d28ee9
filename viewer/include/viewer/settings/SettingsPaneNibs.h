#pragma once

#include <memory>

namespace platform::ui {
class View;
}

namespace viewer::nib {

// The layouts of the settings window's panes, registered under these names: "DisplaySettingsView",
// "RegionalSettingsView", "AudioVideoView", "KeyboardSelectionView", "GeneralSettingsView" and
// "AccessibilitySettingsView". Each view carries its outlets as identifiers named after them; the panes connect
// the actions. Main thread only.
[[nodiscard]] std::shared_ptr<platform::ui::View> buildDisplaySettingsView();
[[nodiscard]] std::shared_ptr<platform::ui::View> buildRegionalSettingsView();
[[nodiscard]] std::shared_ptr<platform::ui::View> buildAudioVideoView();
[[nodiscard]] std::shared_ptr<platform::ui::View> buildKeyboardSelectionView();
[[nodiscard]] std::shared_ptr<platform::ui::View> buildGeneralSettingsView();
[[nodiscard]] std::shared_ptr<platform::ui::View> buildAccessibilitySettingsView();

} // namespace viewer::nib
