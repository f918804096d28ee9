#include "platform/ui/gtk/GtkPrinting.h"

#include "platform/core/CallbackGuard.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/PrintOperation.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkBackend.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace platform::ui::gtk {

namespace {

template <class T> struct GObjectDeleter {
    void operator()(T *object) const { g_object_unref(object); }
};
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

void drawPage(GtkPrintOperation *, GtkPrintContext *context, int index, gpointer data) {
    platform::core::guardCallback("The GTK draw-page handler of a print operation", [context, index, data] {
        auto &operation = *static_cast<PrintOperation *>(data);
        cairo_t *cairo = gtk_print_context_get_cairo_context(context);
        GtkPageSetup *setup = gtk_print_context_get_page_setup(context);
        // Full page, in points: the printable area is the paper less the margins.
        double left = gtk_page_setup_get_left_margin(setup, GTK_UNIT_POINTS);
        double top = gtk_page_setup_get_top_margin(setup, GTK_UNIT_POINTS);
        Size area{
            gtk_page_setup_get_paper_width(setup, GTK_UNIT_POINTS) - left -
                gtk_page_setup_get_right_margin(setup, GTK_UNIT_POINTS),
            gtk_page_setup_get_paper_height(setup, GTK_UNIT_POINTS) - top -
                gtk_page_setup_get_bottom_margin(setup, GTK_UNIT_POINTS)};
        auto placed = operation.placement(index, area);
        cairo_save(cairo);
        cairo_translate(cairo, left + placed.x, top + placed.y);
        cairo_scale(cairo, placed.scale, placed.scale);
        operation.document()->drawPage(index, cairo);
        cairo_restore(cairo);
    });
}

} // namespace

int runPrintOperation(PrintOperation &operation, bool withDialog) {
    const PrintInfo &info = operation.printInfo();
    GObjectPtr<GtkPrintOperation> print(gtk_print_operation_new());
    GObjectPtr<GtkPrintSettings> settings(gtk_print_settings_new());
    for (const auto &[key, value] : info.settings) {
        gtk_print_settings_set(settings.get(), key.c_str(), value.c_str());
    }
    GObjectPtr<GtkPageSetup> setup(gtk_page_setup_new());
    gtk_page_setup_set_left_margin(setup.get(), info.leftMargin, GTK_UNIT_POINTS);
    gtk_page_setup_set_top_margin(setup.get(), info.topMargin, GTK_UNIT_POINTS);
    gtk_page_setup_set_right_margin(setup.get(), info.rightMargin, GTK_UNIT_POINTS);
    gtk_page_setup_set_bottom_margin(setup.get(), info.bottomMargin, GTK_UNIT_POINTS);
    gtk_print_operation_set_print_settings(print.get(), settings.get());
    gtk_print_operation_set_default_page_setup(print.get(), setup.get());
    gtk_print_operation_set_use_full_page(print.get(), TRUE);
    gtk_print_operation_set_unit(print.get(), GTK_UNIT_POINTS);
    gtk_print_operation_set_n_pages(print.get(), operation.document()->pageCount());
    g_signal_connect(print.get(), "draw-page", G_CALLBACK(drawPage), &operation);

    GtkWindow *parent = nullptr;
    if (auto key = Application::shared().keyWindow()) {
        parent = static_cast<GtkWindow *>(GtkBackend::nativeWindow(*key));
    }
    GError *error = nullptr;
    GtkPrintOperationResult result = gtk_print_operation_run(
        print.get(),
        withDialog ? GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG : GTK_PRINT_OPERATION_ACTION_PRINT,
        parent,
        &error);
    if (error != nullptr) {
        std::string message = error->message != nullptr ? error->message : "";
        g_clear_error(&error);
        platform::logging::LoggingSystem::defaultLogger().error("Printing failed: " + message);
        return 2;
    }
    switch (result) {
        case GTK_PRINT_OPERATION_RESULT_APPLY:
        case GTK_PRINT_OPERATION_RESULT_IN_PROGRESS:
            return 0;
        case GTK_PRINT_OPERATION_RESULT_CANCEL:
            return 1;
        case GTK_PRINT_OPERATION_RESULT_ERROR:
            break;
    }
    return 2;
}

} // namespace platform::ui::gtk
