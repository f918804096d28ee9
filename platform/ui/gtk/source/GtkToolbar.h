#pragma once

#include <gtk/gtk.h>

#include "platform/ui/Property.h"

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::ui {
class ToolbarItem;
class View;
class Window;
} // namespace platform::ui

namespace platform::ui::gtk {

// The toolbar of a window as a GTK header bar above its content (never the window's title bar, so the window keeps
// the window manager's frame and its content the model's size): buttons with their image and tool tip, pull-downs
// as menu buttons with a popover of the menu's entries, text items as labels, flexible and fixed spaces, and the
// search fields of view items as search entries (other controls keep their room empty), and before them the
// application's menus as a menu button where the window asks for one. Every change of the
// model's toolbar rebuilds the items but the view items' controls, which follow their views' own changes; each
// button's sensitivity is the toolbar's validation at that moment. Clicks and menu choices go back through the model.
// In full screen the content covers the whole screen, as the model has it, and the header bar lies over its top edge
// while the pointer is there.
class GtkToolbarMirror {
public:
    // |window| outlives the mirror and its widgets' signals.
    explicit GtkToolbarMirror(Window &window);
    ~GtkToolbarMirror();
    GtkToolbarMirror(const GtkToolbarMirror &) = delete;
    GtkToolbarMirror &operator=(const GtkToolbarMirror &) = delete;

    // Where the header bar goes: first in |column| (above the content) while windowed, over |overlay| (whose child
    // holds the column) in full screen. Both outlive the mirror's use of them.
    void attach(GtkBox *column, GtkOverlay *overlay);
    // Mirrors the window's toolbar now; |fullScreen|: the window is in or enters full screen.
    void apply(bool fullScreen);
    // The height the header bar takes above the content: 0 while it is hidden or lies over the content.
    [[nodiscard]] int height() const;
    // A property of |view| changed: shown anew when it is a view item's control here; false when it is none.
    bool viewChanged(View &view, Property property);

private:
    // A view item's control and the view it shows (held, so that the control's signals never outlive it).
    struct ShownView {
        std::shared_ptr<View> view;
        GtkWidget *widget = nullptr;
    };

    void setRevealed(bool revealed);
    [[nodiscard]] bool wantsShown() const;
    // The control of a view item, made once per view; null for a view of a kind not drawn here.
    GtkWidget *viewWidget(ToolbarItem &item);
    // Drops the controls of views not in |keep|.
    void forgetViews(const std::vector<View *> &keep);

    Window &window_;
    GtkWidget *header_ = nullptr;
    GtkWidget *menuButton_ = nullptr; // the application's menus (Window::showsMenuButton), at the header's start
    GtkWidget *row_ = nullptr;
    GtkBox *column_ = nullptr;
    GtkOverlay *overlay_ = nullptr;
    bool fullScreen_ = false;
    bool revealed_ = false;
    std::unordered_map<View *, ShownView> views_;
};

} // namespace platform::ui::gtk
