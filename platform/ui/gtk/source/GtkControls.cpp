#include "GtkControls.h"

#include "GObjectOwnedData.h"

#include "platform/core/CallbackGuard.h"

#include <optional>

namespace platform::ui::gtk {

namespace {

using platform::core::guardCallback;

std::optional<TextCommand> commandOf(guint keyval, GdkModifierType state) {
    switch (keyval) {
        case GDK_KEY_Tab:
        case GDK_KEY_KP_Tab:
            return (state & GDK_SHIFT_MASK) != 0 ? TextCommand::insertBacktab : TextCommand::insertTab;
        case GDK_KEY_ISO_Left_Tab:
            return TextCommand::insertBacktab;
        case GDK_KEY_Escape:
            return TextCommand::cancelOperation;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            return TextCommand::moveUp;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            return TextCommand::moveDown;
        default:
            return std::nullopt;
    }
}

} // namespace

void connectTextFieldEditing(
    GtkWidget *entry, std::function<bool(TextCommand)> onCommand, std::function<void()> onEndEditing) {
    auto *command = new std::function<bool(TextCommand)>(std::move(onCommand));
    attachOwned(entry, "quorvel-command", command);
    GtkEventController *keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(
        keys,
        "key-pressed",
        G_CALLBACK(+[](GtkEventControllerKey *, guint keyval, guint, GdkModifierType state, gpointer data) -> gboolean {
            bool taken = false;
            if (auto c = commandOf(keyval, state)) {
                guardCallback("The GTK command handler of a text field", [&] {
                    taken = (*static_cast<std::function<bool(TextCommand)> *>(data))(*c);
                });
            }
            return taken ? TRUE : FALSE;
        }),
        command);
    gtk_widget_add_controller(entry, keys);

    auto *end = new std::function<void()>(std::move(onEndEditing));
    attachOwned(entry, "quorvel-end-editing", end);
    GtkEventController *focus = gtk_event_controller_focus_new();
    g_signal_connect(
        focus,
        "leave",
        G_CALLBACK(+[](GtkEventControllerFocus *, gpointer data) {
            guardCallback("The GTK focus-leave handler of a text field", [data] {
                (*static_cast<std::function<void()> *>(data))();
            });
        }),
        end);
    gtk_widget_add_controller(entry, focus);
}

} // namespace platform::ui::gtk
