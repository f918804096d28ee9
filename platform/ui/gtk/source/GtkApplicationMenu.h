#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

// The program's one GtkApplication and the main menu mirrored into its menu bar. Main thread only.
namespace platform::ui::gtk {

// Makes and registers the application on the first call, with |id| (none when empty or not a valid application
// id) and |flags| (GApplicationFlags); later calls keep the first one. Null when it cannot be registered.
GtkApplication *ensureApplication(const std::string &id, std::uint32_t flags);
[[nodiscard]] GtkApplication *application();

// A toplevel for a model window: one of the application's windows (a plain window without an application).
[[nodiscard]] GtkWindow *newToplevelWindow();

// Rebuilds the menu bar model and its actions from the model application's main menu: one submenu per item of
// the main menu, a section between separators, hidden items left out, one action per item (stateful while the
// item is checked, named after the item's tag and identifier) with its shortcut, Control standing for Command.
void mirrorMainMenu();

// The main menu for a menu button, with the bar's menus and actions (their shortcuts too); an entry without
// children is chosen as it is there. Null before the application is made.
[[nodiscard]] GMenuModel *menuButtonMenu();

// Shows the menu bar inside |window| or not.
void showMenuBar(GtkWindow *window, bool shows);
// The height the menu bar takes inside |window|: 0 when it shows none.
[[nodiscard]] int menuBarHeight(GtkWindow *window);

// The shortcut text of a key equivalent and a modifier mask ("<Control>q"); empty without a modifier or a key.
[[nodiscard]] std::string acceleratorFor(const std::string &keyEquivalent, std::uint32_t modifierMask);

} // namespace platform::ui::gtk
