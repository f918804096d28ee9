/*
 * Ties a GtkSwitch to a model in both directions without an echo. A flip changes the active
 * property, whose notification runs the stored callback; applySwitch() writes the model into the
 * widget with a mark set on it, and the notification handler returns early while that mark is
 * there.
 */
#include "GtkSwitch.h"

#include "GObjectOwnedData.h"

#include "platform/core/CallbackGuard.h"
#include "platform/ui/Switch.h"

namespace platform::ui::gtk {

namespace {

constexpr const char *flipKey = "quorvel-switch-flip";
constexpr const char *applyingKey = "quorvel-switch-applying";

} // namespace

GtkWidget *makeSwitchWidget(std::function<void()> onUserFlip) {
    GtkWidget *widget = gtk_switch_new();
    gtk_widget_set_halign(widget, GTK_ALIGN_START);
    gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
    attachOwned(widget, flipKey, new std::function<void()>(std::move(onUserFlip)));
    g_signal_connect(
        widget,
        "notify::active",
        G_CALLBACK(+[](GObject *object, GParamSpec *, gpointer) {
            if (g_object_get_data(object, applyingKey) != nullptr) {
                return;
            }
            auto *flip = static_cast<std::function<void()> *>(g_object_get_data(object, flipKey));
            if (flip != nullptr && *flip) {
                platform::core::guardCallback("The GTK flip handler of a switch", [flip] { (*flip)(); });
            }
        }),
        nullptr);
    return widget;
}

void applySwitch(GtkWidget *widget, const Switch &model) {
    // The active property notifies during the setter call itself, so the mark must be set before
    // the first setter and removed after the last; otherwise showing the model would count as a
    // flip by the user.
    g_object_set_data(G_OBJECT(widget), applyingKey, GINT_TO_POINTER(1));
    const gboolean on = model.isOn() ? TRUE : FALSE;
    gtk_switch_set_active(GTK_SWITCH(widget), on);
    gtk_switch_set_state(GTK_SWITCH(widget), on);
    gtk_widget_set_sensitive(widget, model.isEnabled() ? TRUE : FALSE);
    g_object_set_data(G_OBJECT(widget), applyingKey, nullptr);
}

} // namespace platform::ui::gtk
