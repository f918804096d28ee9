/*
 * Prints a document through GTK's print dialog or, without one, straight to the printer its
 * settings name. Both ways build the page setup and the settings from the same PrintInfo and draw
 * through drawPlaced(), so a page is placed by the same rules in either. Both also run the main
 * loop until GTK is done, so the caller waits while other events are still handled. The result is
 * 0 when the job went out, 1 when the user cancelled and 2 on failure, which the direct way logs
 * with its reason.
 */
#include "platform/ui/gtk/GtkPrinting.h"

#include "platform/core/CallbackGuard.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/PrintOperation.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkBackend.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <memory>
#include <string>

namespace platform::ui::gtk {

namespace {

// Gives up one reference, so a GObjectPtr must be handed a reference its holder owns, never a
// borrowed object.
template <class T> struct GObjectDeleter {
    void operator()(T *object) const { g_object_unref(object); }
};
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

void drawPlaced(PrintOperation &operation, cairo_t *cairo, int index, GtkPageSetup *setup) {
    // Full page, in points: the printable area is the paper less the margins.
    double left = gtk_page_setup_get_left_margin(setup, GTK_UNIT_POINTS);
    double top = gtk_page_setup_get_top_margin(setup, GTK_UNIT_POINTS);
    // On paper of 595 by 842 points with margins of 36 all round, the area is 523 by 770.
    Size area{
        gtk_page_setup_get_paper_width(setup, GTK_UNIT_POINTS) - left -
            gtk_page_setup_get_right_margin(setup, GTK_UNIT_POINTS),
        gtk_page_setup_get_paper_height(setup, GTK_UNIT_POINTS) - top -
            gtk_page_setup_get_bottom_margin(setup, GTK_UNIT_POINTS)};
    auto placed = operation.placement(index, area);
    // The direct way draws all pages on one context; without save and restore, each page would
    // inherit the offset and scale of the one before.
    cairo_save(cairo);
    // Moved before scaling, so that the offset stays in points: with a left margin of 36, placed.x
    // 10 and scale 0.5, the page's origin lands at 46; scaled first, it would land at 23.
    cairo_translate(cairo, left + placed.x, top + placed.y);
    cairo_scale(cairo, placed.scale, placed.scale);
    operation.document()->drawPage(index, cairo);
    cairo_restore(cairo);
}

void drawPage(GtkPrintOperation *, GtkPrintContext *context, int index, gpointer data) {
    platform::core::guardCallback("The GTK draw-page handler of a print operation", [context, index, data] {
        drawPlaced(
            *static_cast<PrintOperation *>(data),
            gtk_print_context_get_cairo_context(context),
            index,
            gtk_print_context_get_page_setup(context));
    });
}

// Takes the margins alone from |info|; the paper stays the one GTK gives a new page setup.
GObjectPtr<GtkPageSetup> pageSetup(const PrintInfo &info) {
    GObjectPtr<GtkPageSetup> setup(gtk_page_setup_new());
    gtk_page_setup_set_left_margin(setup.get(), info.leftMargin, GTK_UNIT_POINTS);
    gtk_page_setup_set_top_margin(setup.get(), info.topMargin, GTK_UNIT_POINTS);
    gtk_page_setup_set_right_margin(setup.get(), info.rightMargin, GTK_UNIT_POINTS);
    gtk_page_setup_set_bottom_margin(setup.get(), info.bottomMargin, GTK_UNIT_POINTS);
    return setup;
}

// Keys and values pass through unchanged, so they must be the names GTK itself uses for print
// settings, such as "printer".
GObjectPtr<GtkPrintSettings> printSettings(const PrintInfo &info) {
    GObjectPtr<GtkPrintSettings> settings(gtk_print_settings_new());
    for (const auto &[key, value] : info.settings) {
        gtk_print_settings_set(settings.get(), key.c_str(), value.c_str());
    }
    return settings;
}

// Without a dialog the job goes straight to the named printer as a print job of its back end.
int printToNamedPrinter(PrintOperation &operation) {
    const PrintInfo &info = operation.printInfo();
    auto named = info.settings.find("printer");
    if (named == info.settings.end()) {
        platform::logging::LoggingSystem::defaultLogger().error("Printing without a dialog needs a printer");
        return 2;
    }
    struct Search {
        std::string name;
        GtkPrinter *printer = nullptr;
    } search{named->second};
    // The last argument makes the call wait until the enumeration is over, which keeps |search| on
    // the stack valid for the callback. Returning TRUE ends the enumeration at the first match.
    gtk_enumerate_printers(
        +[](GtkPrinter *printer, gpointer data) -> gboolean {
            auto *s = static_cast<Search *>(data);
            if (s->name == gtk_printer_get_name(printer)) {
                // The callback only borrows the printer, so a reference is taken here; the
                // GObjectPtr below takes it over.
                s->printer = GTK_PRINTER(g_object_ref(printer));
                return TRUE;
            }
            return FALSE;
        },
        &search,
        nullptr,
        TRUE);
    if (search.printer == nullptr) {
        platform::logging::LoggingSystem::defaultLogger().error("No printer named " + search.name);
        return 2;
    }
    GObjectPtr<GtkPrinter> printer(search.printer);
    auto settings = printSettings(info);
    auto setup = pageSetup(info);
    GObjectPtr<GtkPrintJob> job(gtk_print_job_new("Document", printer.get(), settings.get(), setup.get()));
    GError *error = nullptr;
    // The surface belongs to the job: it is finished below but not destroyed here.
    cairo_surface_t *surface = gtk_print_job_get_surface(job.get(), &error);
    if (surface == nullptr) {
        std::string message = error != nullptr && error->message != nullptr ? error->message : "";
        g_clear_error(&error);
        platform::logging::LoggingSystem::defaultLogger().error("Printing failed: " + message);
        return 2;
    }
    cairo_t *cairo = cairo_create(surface);
    for (int page = 0; page < operation.document()->pageCount(); ++page) {
        drawPlaced(operation, cairo, page, setup.get());
        cairo_show_page(cairo);
    }
    cairo_destroy(cairo);
    // Finishing writes out what cairo still holds, so it must come before the job is sent.
    cairo_surface_finish(surface);
    struct Sent {
        bool done = false;
        bool failed = false;
    } sent;
    gtk_print_job_send(
        job.get(),
        +[](GtkPrintJob *, gpointer data, const GError *failure) {
            auto *s = static_cast<Sent *>(data);
            s->failed = failure != nullptr;
            s->done = true;
        },
        &sent,
        nullptr);
    // Modal, as the dialog's run is: the back end writes the job from the main loop.
    while (!sent.done) {
        // Blocks until an event arrives instead of spinning. Leaving the loop before |done| is set
        // would let the callback write into a dead |sent|.
        g_main_context_iteration(nullptr, TRUE);
    }
    return sent.failed ? 2 : 0;
}

} // namespace

int runPrintOperation(PrintOperation &operation, bool withDialog) {
    if (!withDialog) {
        return printToNamedPrinter(operation);
    }
    const PrintInfo &info = operation.printInfo();
    GObjectPtr<GtkPrintOperation> print(gtk_print_operation_new());
    auto settings = printSettings(info);
    auto setup = pageSetup(info);
    gtk_print_operation_set_print_settings(print.get(), settings.get());
    gtk_print_operation_set_default_page_setup(print.get(), setup.get());
    // With the full page, the origin is the corner of the paper, as drawPlaced() expects when it
    // adds the margins. Without it GTK would start at the margins and they would count twice.
    gtk_print_operation_set_use_full_page(print.get(), TRUE);
    gtk_print_operation_set_unit(print.get(), GTK_UNIT_POINTS);
    // Fixed before the run: GTK asks for the pages 0 to this count less one.
    gtk_print_operation_set_n_pages(print.get(), operation.document()->pageCount());
    g_signal_connect(print.get(), "draw-page", G_CALLBACK(drawPage), &operation);

    // Stays null when no window is key; the dialog then has no parent.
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
        // Copied before the error is freed, since the message belongs to it.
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
