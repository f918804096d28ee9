#include "GtkWindowPeer.h"

#include "platform/ui/Application.h"
#include "platform/ui/KeyCodeTable.h"
#include "platform/ui/ModifierFlags.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableCellView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/xkb/XkbKeyboardInputSource.h"

#include "GtkPointerTracking.h"
#include "GtkSheets.h"
#include "GtkTableView.h"
#include "GtkToolbar.h"

#include <gtk/gtk.h>

#include <unordered_set>

namespace platform::ui::gtk {

namespace {

// The modifier keys by evdev code: the flags they hold, device-independent bit and left or right bit together, as
// the callers' key handling reads them. Super is Command, Alt is Option.
struct ModifierKey {
    std::uint16_t evdev;
    std::uint32_t flags;
};
constexpr ModifierKey modifierKeys[] = {
    {42, ModifierKeyMasks::leftShift},
    {54, ModifierKeyMasks::rightShift},
    {29, ModifierKeyMasks::leftControl},
    {97, ModifierKeyMasks::rightControl},
    {56, ModifierKeyMasks::leftOption},
    {100, ModifierKeyMasks::rightOption}, // AltGr
    {125, ModifierKeyMasks::leftCommand},
    {126, ModifierKeyMasks::rightCommand},
};
constexpr std::uint16_t capsLockEvdev = 58;

// The modifier bits held now, as the key events told them, and the keys held (to tell repeats).
std::uint32_t heldModifierBits = 0;
std::unordered_set<std::uint16_t> heldKeys;

const ModifierKey *modifierKeyOf(std::uint16_t evdev) {
    for (const auto &m : modifierKeys) {
        if (m.evdev == evdev) {
            return &m;
        }
    }
    return nullptr;
}

std::uint32_t heldFlags() {
    std::uint32_t flags = 0;
    for (const auto &m : modifierKeys) {
        if ((heldModifierBits & (m.flags & ModifierKeyMasks::keyBits)) != 0) {
            flags |= m.flags;
        }
    }
    return flags;
}

// British and German layouts: the key left of 1 and the ISO key beside left Shift swap places on a Mac ISO
// keyboard, and the key tables downstream expect what such a keyboard reports.
std::optional<std::uint16_t> macKeyCodeFor(std::uint16_t evdev) {
    auto code = KeyCodeTable::macKeyCode(evdev);
    if (code && (evdev == 41 || evdev == 86)) {
        auto id = xkb::systemKeyboardInputSource()->selectedInputSourceId();
        if (id && (*id == "com.apple.keylayout.British" || *id == "com.apple.keylayout.German")) {
            code = evdev == 41 ? 10 : 50;
        }
    }
    return code;
}

bool capsLockOn(GdkModifierType state) {
    return (state & GDK_LOCK_MASK) != 0;
}

} // namespace

// A key of the toolkit as the model's event for |window|; whether the window took it (no monitor kept it).
bool deliverKey(Window &window, guint keyval, guint keycode, GdkModifierType state, bool pressed) {
    if (keycode < 8) {
        return true;
    }
    const auto evdev = static_cast<std::uint16_t>(keycode - 8);
    KeyEvent event;
    event.evdevCode = evdev;
    bool caps = capsLockOn(state);
    if (const auto *modifier = modifierKeyOf(evdev)) {
        const std::uint32_t bit = modifier->flags & ModifierKeyMasks::keyBits;
        heldModifierBits = pressed ? heldModifierBits | bit : heldModifierBits & ~bit;
        event.type = KeyEvent::Type::flagsChanged;
    } else if (evdev == capsLockEvdev) {
        // The event's state is the one before the key: a press turns it over.
        if (pressed) {
            caps = !caps;
        }
        event.type = KeyEvent::Type::flagsChanged;
    } else {
        event.type = pressed ? KeyEvent::Type::keyDown : KeyEvent::Type::keyUp;
        event.isRepeat = pressed && heldKeys.contains(evdev);
        if (pressed) {
            heldKeys.insert(evdev);
        } else {
            heldKeys.erase(evdev);
        }
        if (gunichar c = gdk_keyval_to_unicode(keyval); c != 0) {
            char utf8[8] = {};
            event.characters.assign(utf8, static_cast<std::size_t>(g_unichar_to_utf8(c, utf8)));
        }
    }
    const auto code = macKeyCodeFor(evdev);
    if (!code) {
        logger().debug("A key without a counterpart on a Mac keyboard was dropped: evdev " + std::to_string(evdev));
        return true;
    }
    event.keyCode = *code;
    event.modifierFlags = heldFlags() | (caps ? std::uint32_t{modifierCapsLock} : 0);
    Application::shared().setCurrentModifierFlags(event.modifierFlags);
    return window.sendKeyEvent(event);
}

void GtkWindowPeer::userScrolled(View *view) {
    auto *clip = alive<ClipView>(view);
    auto found = nodes_.find(view);
    if (clip == nullptr || found == nodes_.end() || updating_ || !clip->documentView()) {
        return;
    }
    auto *scrolled = GTK_SCROLLED_WINDOW(found->second.clipContent);
    const Size visible = clip->frame().size;
    const Size extent = clip->documentView()->frame().size;
    Point origin = clip->boundsOrigin();
    if (extent.width > visible.width) {
        origin.x = gtk_adjustment_get_value(gtk_scrolled_window_get_hadjustment(scrolled));
    }
    if (extent.height > visible.height) {
        origin.y =
            extent.height - visible.height - gtk_adjustment_get_value(gtk_scrolled_window_get_vadjustment(scrolled));
    }
    clip->scrollToPoint(origin);
}

View *GtkWindowPeer::focusedView() const {
    GtkWidget *focus = gtk_root_get_focus(GTK_ROOT(widget_));
    bool inCellEditor = false;
    for (GtkWidget *widget = focus; widget != nullptr; widget = gtk_widget_get_parent(widget)) {
        inCellEditor = inCellEditor || GTK_IS_EDITABLE_LABEL(widget);
        for (const auto &[view, node] : nodes_) {
            if (node.control != widget && node.fixed != widget) {
                continue;
            }
            // A table's cells have no nodes: the one being edited holds the focus in its editor.
            auto *table = dynamic_cast<TableView *>(view);
            if (inCellEditor && table != nullptr && table->editedCell()) {
                const auto [column, row] = *table->editedCell();
                auto cell = std::dynamic_pointer_cast<TableCellView>(table->viewAt(column, row, false));
                if (cell && cell->textField()) {
                    return cell->textField().get();
                }
            }
            return view;
        }
    }
    return nullptr;
}

bool GtkWindowPeer::performEditAction(View &view, std::string_view action) {
    static constexpr std::pair<std::string_view, const char *> actions[] = {
        {"cut:", "clipboard.cut"},
        {"copy:", "clipboard.copy"},
        {"paste:", "clipboard.paste"},
        {"undo:", "text.undo"},
        {"redo:", "text.redo"},
        {"selectAll:", "selection.select-all"},
    };
    // An entry's editing lives in its text widget, whose actions these are; a cell's editor holds the focus.
    GtkWidget *text = nullptr;
    if (GtkWidget *control = controlOf(&view); control != nullptr && GTK_IS_EDITABLE(control)) {
        GtkEditable *delegate = gtk_editable_get_delegate(GTK_EDITABLE(control));
        text = delegate != nullptr ? GTK_WIDGET(delegate) : control;
    } else if (focusedView() == &view) {
        GtkWidget *focus = gtk_root_get_focus(GTK_ROOT(widget_));
        text = focus != nullptr && GTK_IS_EDITABLE(focus) ? focus : nullptr;
    }
    if (text == nullptr) {
        return false;
    }
    for (const auto &[name, gtkAction] : actions) {
        if (name == action) {
            return gtk_widget_activate_action(text, gtkAction, nullptr) != FALSE;
        }
    }
    return false;
}

void GtkWindowPeer::trackViewPointer(Node &node) {
    trackPointer(node.fixed, [this, view = node.view](bool entered) {
        if (View *target = alive<View>(view)) {
            entered ? target->pointerEntered() : target->pointerExited();
        }
    });
}

void GtkWindowPeer::connectObject(GObject *object, const char *signal, GCallback callback, View &view) {
    auto *target = new SignalTarget{this, &view};
    g_signal_connect_data(
        object,
        signal,
        callback,
        target,
        +[](gpointer data, GClosure *) { delete static_cast<SignalTarget *>(data); },
        GConnectFlags(0));
}

} // namespace platform::ui::gtk
