#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace platform::ui {
class Alert;
class OpenPanel;
class Window;
} // namespace platform::ui

namespace platform::ui::gtk {

// A window's sheet: a modal GtkMessageDialog transient for the window, one button per title of the alert (its
// response is 1000 for the first, 1001 for the second, ...; closing it answers as the last button). Its answer
// ends the model's sheet through Window::endSheet(). False when |window| is not shown.
bool beginSheet(Window &window, Alert &alert);
// The model ended the sheet of |window|: its dialog, if still up, goes without answering.
void sheetEnded(Window &window);
// The open panel as a GtkFileChooserNative, modal and transient for |window|; |completion| gets the files chosen.
bool beginOpenPanel(
    Window &window,
    const OpenPanel &panel,
    std::function<void(bool chosen, std::vector<std::filesystem::path> files)> completion);

} // namespace platform::ui::gtk
