#pragma once

#include <gtk/gtk.h>

namespace platform::ui {
class Window;
}

namespace platform::ui::gtk {

// The toolbar of a window as a GTK header bar above its content (never the window's title bar, so the window keeps
// the window manager's frame and its content the model's size): buttons with their image and tool tip, pull-downs
// as menu buttons with a popover of the menu's entries, text items as labels, flexible spaces that share what room
// is left and fixed spaces. Every change of the model's toolbar rebuilds the items; each button's sensitivity is
// the toolbar's validation at that moment. Clicks and menu choices go back through the model.
class GtkToolbarMirror {
public:
    // |window| outlives the mirror and its widgets' signals.
    explicit GtkToolbarMirror(Window &window);
    ~GtkToolbarMirror();
    GtkToolbarMirror(const GtkToolbarMirror &) = delete;
    GtkToolbarMirror &operator=(const GtkToolbarMirror &) = delete;

    // The header bar; the window's peer places it above the content.
    [[nodiscard]] GtkWidget *widget() const { return header_; }
    // Mirrors the window's toolbar now. The header bar is hidden without a toolbar, for a hidden one and while
    // |fullScreen| (the content then covers the whole screen, as the model has it).
    void apply(bool fullScreen);
    // The height the header bar takes above the content: 0 while it is hidden.
    [[nodiscard]] int height() const;

private:
    Window &window_;
    GtkWidget *header_ = nullptr;
    GtkWidget *row_ = nullptr;
};

} // namespace platform::ui::gtk
