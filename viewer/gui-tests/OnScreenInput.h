#pragma once

// The user at the keyboard and the mouse for the on-screen tests of the model's views: text typed and clicks made
// through the X server (XTest) at the place a view has on the screen. Main thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace platform::ui {
class TextField;
class View;
} // namespace platform::ui

namespace viewer::guitests {

// Types |text| on a US layout: letters, digits, "-=;,./!@#$%^&*()_+:?" and "\n" (Return) and "\t" (Tab);
// throws std::invalid_argument for any other character.
void typeText(const std::string &text);

// A left click at a screen point.
void click(int x, int y);

// Clicks the middle of |view| once its control is mapped with a size; false when it is not within |within|.
[[nodiscard]] bool clickView(platform::ui::View &view, std::chrono::milliseconds within);

// A left click at a screen point, waited for until |gtkWidget|'s window (a GtkWidget* inside it) has had its press
// and release: false when it has not within |within|. A click can reach GTK after keys sent later (a window
// manager that takes the press to raise and focus the window hands it on when it gets to it), where it would move
// the caret or the selection among the typed text.
[[nodiscard]] bool clickSeen(void *gtkWidget, int x, int y, std::chrono::milliseconds within);

// Clicks into |field| and waits until its window has had the click and the field has the keyboard focus, so that no
// typed key goes elsewhere and the click lands before them.
[[nodiscard]] bool focusField(platform::ui::TextField &field, std::chrono::milliseconds within);

// The menu button (a GtkMenuButton) named |name| (gtk_widget_set_name) inside |gtkWindow| (a GtkWindow*), or null.
[[nodiscard]] void *menuButtonNamed(void *gtkWindow, const std::string &name);

// The first widget named |name| (gtk_widget_set_name; a toolbar item's identifier) inside |gtkWindow| (a
// GtkWindow*), or null.
[[nodiscard]] void *widgetNamed(void *gtkWindow, const std::string &name);

// Chooses the entry |text| of |dropDown| (a GtkDropDown*, a pop-up button's widget) as the user does: a click opens
// its list, the mouse wheel brings the entry into view, a click on it chooses it. False when the list did not open or
// the entry was not there to click within |within|.
[[nodiscard]] bool chooseFromDropDown(void *dropDown, const std::string &text, std::chrono::milliseconds within);

// The menu bar (a GtkPopoverMenuBar) that |gtkWindow| (a GtkWindow*) shows, or null.
[[nodiscard]] void *menuBarOf(void *gtkWindow);

// Whether the entry at |position| of |menuBar| (a GtkPopoverMenuBar) is mapped with a size and no other window lies
// over its middle.
[[nodiscard]] bool barEntryShown(void *menuBar, int position);

// The menu of the entry at |position| of |menuBar| (a GtkPopoverMenuBar) opened as the user opens it, with a click
// on it, once no other window lies over the entry: its popover (a GtkWidget*) once mapped, or null when it is not
// within |within|. Tried again while the bar is rebuilt under the pointer.
[[nodiscard]] void *openBarMenu(void *menuBar, int position, std::chrono::milliseconds within);

// For a failure's message: the entry at |position| of |menuBar| as the X server and GTK have it (its place and
// size, whether the pointer is over it as GTK sees it, whether its window is the one shown there, where the pointer
// is).
[[nodiscard]] std::string barEntryState(void *menuBar, int position);

// The entries an open menu |popover| shows on its page, in order: each one's text and the shortcut shown beside it.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> shownMenuEntries(void *popover);

// Clicks the entry of an open menu |popover| whose text is |text|, once it is mapped with a size; false when it is
// not within |within|.
[[nodiscard]] bool clickMenuEntry(void *popover, const std::string &text, std::chrono::milliseconds within);

// Saves pixels (0xRRGGBB, rows top-down, |width| a row) as a PNG file.
[[nodiscard]] bool savePng(const std::vector<std::uint32_t> &pixels, int width, const std::filesystem::path &png);

} // namespace viewer::guitests
