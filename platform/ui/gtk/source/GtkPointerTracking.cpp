/*
 * Attaches a motion controller to a widget and passes its enter and leave signals to one callback,
 * which both handlers share.
 */
#include "GtkPointerTracking.h"

#include "platform/core/CallbackGuard.h"

namespace platform::ui::gtk {

namespace {

using Report = std::function<void(bool entered)>;

void forward(gpointer data, bool entered) {
    platform::core::guardCallback(
        "The GTK pointer handler of a tracked view", [data, entered] { (*static_cast<Report *>(data))(entered); });
}

} // namespace

void trackPointer(GtkWidget *widget, std::function<void(bool entered)> report) {
    // The mark stays on the widget, so a later call returns here and its |report| is dropped
    // uncalled.
    if (g_object_get_data(G_OBJECT(widget), "quorvel-tracked") != nullptr) {
        return;
    }
    g_object_set_data(G_OBJECT(widget), "quorvel-tracked", GINT_TO_POINTER(1));
    GtkEventController *motion = gtk_event_controller_motion_new();
    auto *shared = new Report(std::move(report));
    // The report lives as long as the controller: the leave handler's closure frees it.
    g_signal_connect(
        motion,
        "enter",
        G_CALLBACK(+[](GtkEventControllerMotion *, double, double, gpointer data) { forward(data, true); }),
        shared);
    // Only this connection carries the destroy function: giving it to "enter" as well would delete
    // the shared report twice.
    g_signal_connect_data(
        motion,
        "leave",
        G_CALLBACK(+[](GtkEventControllerMotion *, gpointer data) { forward(data, false); }),
        shared,
        +[](gpointer data, GClosure *) { delete static_cast<Report *>(data); },
        GConnectFlags(0));
    // The widget takes over the controller, so nothing is released here.
    gtk_widget_add_controller(widget, motion);
}

} // namespace platform::ui::gtk
