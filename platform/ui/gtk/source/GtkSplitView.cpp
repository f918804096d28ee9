/*
 * Builds the widget the user grabs to resize a split view. A drag gesture sits on a drawing area;
 * at each update the pointer's place is read in the divider's own coordinates, translated to those
 * of its grandparent and passed as x to the stored callback. The widget has to sit two levels
 * below the container before a drag can report anything.
 */
#include "GtkSplitView.h"

#include "GObjectOwnedData.h"

#include "platform/core/CallbackGuard.h"

namespace platform::ui::gtk {

namespace {

constexpr const char *dragKey = "quorvel-divider-drag";

} // namespace

GtkWidget *makeSplitDividerWidget(std::function<void(double x)> onDrag) {
    GtkWidget *widget = gtk_drawing_area_new();
    gtk_widget_set_cursor_from_name(widget, "col-resize");
    attachOwned(widget, dragKey, new std::function<void(double)>(std::move(onDrag)));
    GtkGesture *drag = gtk_gesture_drag_new();
    // The signal's two offsets are left unused: they count from the start point in the divider's
    // own coordinates, which shift as the divider moves.
    g_signal_connect(
        drag,
        "drag-update",
        G_CALLBACK(+[](GtkGestureDrag *gesture, double, double, gpointer data) {
            platform::core::guardCallback("The GTK drag handler of a split view's divider", [gesture, data] {
                auto *self = static_cast<GtkWidget *>(data);
                // The divider moves under the pointer: each point is taken where the divider is now.
                double x = 0;
                double y = 0;
                if (!gtk_gesture_get_point(
                        GTK_GESTURE(gesture), gtk_gesture_get_last_updated_sequence(GTK_GESTURE(gesture)), &x, &y)) {
                    return;
                }
                GtkWidget *node = gtk_widget_get_parent(self);
                // With the divider at 200 in the container and the pointer at 3 within it, cx is
                // 203.
                GtkWidget *container = node != nullptr ? gtk_widget_get_parent(node) : nullptr;
                double cx = 0;
                double cy = 0;
                G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                const bool translated =
                    container != nullptr && gtk_widget_translate_coordinates(self, container, x, y, &cx, &cy);
                G_GNUC_END_IGNORE_DEPRECATIONS
                auto *onDrag = static_cast<std::function<void(double)> *>(g_object_get_data(G_OBJECT(self), dragKey));
                if (translated && onDrag != nullptr && *onDrag) {
                    (*onDrag)(cx);
                }
            });
        }),
        widget);
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(drag));
    return widget;
}

} // namespace platform::ui::gtk
