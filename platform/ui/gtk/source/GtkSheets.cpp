/*
 * Shows alerts as modal dialogs over their window, and open panels through GTK's native file
 * chooser. A map holds the current alert dialog of each window. A user's response removes that
 * entry, takes the dialog down and then reports the answer to the window; sheetEnded() does the
 * first two steps without reporting. Open panels stay out of the map and answer through their
 * completion.
 */
#include "GtkSheets.h"

#include "platform/core/CallbackGuard.h"
#include "platform/ui/Alert.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkBackend.h"

#include <gtk/gtk.h>

#include <map>
#include <memory>

namespace platform::ui::gtk {

namespace {

using platform::core::guardCallback;

// The dialog of each window's sheet.
std::map<Window *, GtkWidget *> &dialogs() {
    static std::map<Window *, GtkWidget *> open;
    return open;
}

// Held weakly, so that an open dialog neither keeps its window alive nor reaches one that is gone.
struct SheetTarget {
    std::weak_ptr<Window> window;
    int lastResponse;
};

// Disconnects the "response" handlers before destroying, so that the dialog's end cannot count as
// another answer. This also gives up the SheetTarget the handler owns.
void takeDown(GtkWidget *dialog) {
    g_signal_handlers_disconnect_matched(
        dialog, G_SIGNAL_MATCH_ID, g_signal_lookup("response", GTK_TYPE_DIALOG), 0, nullptr, nullptr, nullptr);
    gtk_window_destroy(GTK_WINDOW(dialog));
}

} // namespace

bool beginSheet(Window &window, Alert &alert) {
    auto *parent = static_cast<GtkWindow *>(GtkBackend::nativeWindow(window));
    if (parent == nullptr) {
        return false;
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const GtkMessageType type = alert.alertStyle == Alert::Style::critical        ? GTK_MESSAGE_ERROR
                                : alert.alertStyle == Alert::Style::informational ? GTK_MESSAGE_INFO
                                                                                  : GTK_MESSAGE_WARNING;
    // The text goes in through "%s", so a percent sign in an alert is shown rather than read as a
    // format.
    GtkWidget *dialog = gtk_message_dialog_new(
        parent,
        GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        type,
        GTK_BUTTONS_NONE,
        "%s",
        alert.messageText.c_str());
    if (!alert.informativeText.empty()) {
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert.informativeText.c_str());
    }
    if (!alert.title.empty()) {
        gtk_window_set_title(GTK_WINDOW(dialog), alert.title.c_str());
    }
    // Buttons answer in order: the first with firstButtonReturn, the third with firstButtonReturn
    // + 2.
    for (std::size_t i = 0; i < alert.buttonTitles().size(); ++i) {
        gtk_dialog_add_button(
            GTK_DIALOG(dialog), alert.buttonTitles()[i].c_str(), Alert::firstButtonReturn + static_cast<int>(i));
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    const int last = Alert::firstButtonReturn + std::max(0, static_cast<int>(alert.buttonTitles().size()) - 1);
    // Three buttons make |last| firstButtonReturn + 2. With none, the size less one is -1, raised
    // to 0, so |last| is firstButtonReturn.
    auto *target = new SheetTarget{window.weak_from_this(), last};
    g_signal_connect_data(
        dialog,
        "response",
        G_CALLBACK(+[](GtkDialog *self, int response, gpointer data) {
            guardCallback("The GTK response handler of a sheet", [self, response, data] {
                auto *t = static_cast<SheetTarget *>(data);
                auto owner = t->window.lock();
                // GTK's own responses, such as the one for a closed dialog, are negative. A
                // response below the first button's counts as the last button: closing a dialog
                // with three buttons answers firstButtonReturn + 2.
                const int answer = response >= Alert::firstButtonReturn ? response : t->lastResponse;
                if (owner) {
                    // Removed before endSheet() runs, so that a sheet begun from there does not
                    // find this dialog still entered.
                    dialogs().erase(owner.get());
                }
                takeDown(GTK_WIDGET(self));
                if (owner) {
                    owner->endSheet(answer);
                }
            });
        }),
        target,
        +[](gpointer data, GClosure *) { delete static_cast<SheetTarget *>(data); },
        GConnectFlags(0));
    // A dialog destroyed with its parent leaves no entry behind.
    g_signal_connect(
        dialog,
        "destroy",
        G_CALLBACK(+[](GtkWidget *self, gpointer) {
            // Matched by dialog, not by window: when a newer dialog has taken the window's place
            // in the map, its entry stays.
            std::erase_if(dialogs(), [self](const auto &entry) { return entry.second == self; });
        }),
        nullptr);
    // A dialog still open for the window is replaced without an answer. Its entry goes first,
    // because destroying it runs the "destroy" handler, which changes the same map.
    if (auto old = dialogs().find(&window); old != dialogs().end()) {
        GtkWidget *previous = old->second;
        dialogs().erase(old);
        takeDown(previous);
    }
    dialogs()[&window] = dialog;
    gtk_window_present(GTK_WINDOW(dialog));
    return true;
}

// Finds nothing when the user's response ended the sheet, since the handler has removed the entry
// by then.
void sheetEnded(Window &window) {
    auto found = dialogs().find(&window);
    if (found == dialogs().end()) {
        return;
    }
    GtkWidget *dialog = found->second;
    dialogs().erase(found);
    takeDown(dialog);
}

// On false no panel was shown and |completion| is not called.
bool beginOpenPanel(
    Window &window,
    const OpenPanel &panel,
    std::function<void(bool chosen, std::vector<std::filesystem::path> files)> completion) {
    auto *parent = static_cast<GtkWindow *>(GtkBackend::nativeWindow(window));
    if (parent == nullptr) {
        return false;
    }
    // With both kinds allowed, the panel chooses files.
    const bool folders = panel.canChooseDirectories && !panel.canChooseFiles;
    // The parent does not own the chooser: the reference made here lasts until the response
    // handler drops it.
    GtkFileChooserNative *native = gtk_file_chooser_native_new(
        nullptr,
        parent,
        folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        nullptr,
        nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(native), panel.allowsMultipleSelection ? TRUE : FALSE);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    using Completion = std::function<void(bool, std::vector<std::filesystem::path>)>;
    g_signal_connect_data(
        native,
        "response",
        G_CALLBACK(+[](GtkNativeDialog *dialog, int response, gpointer data) {
            guardCallback("The GTK response handler of an open panel", [dialog, response, data] {
                std::vector<std::filesystem::path> files;
                if (response == GTK_RESPONSE_ACCEPT) {
                    GListModel *chosen = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
                    for (guint i = 0; i < g_list_model_get_n_items(chosen); ++i) {
                        auto *file = G_FILE(g_list_model_get_item(chosen, i));
                        // A file without a local path is skipped, so an accepted panel can report
                        // fewer files than were chosen, or none.
                        if (char *path = g_file_get_path(file)) {
                            files.emplace_back(path);
                            g_free(path);
                        }
                        g_object_unref(file);
                    }
                    g_object_unref(chosen);
                }
                // Moved out before the dialog is released, because the dialog's closure owns the
                // completion. Anything but acceptance reports false with an empty list.
                auto done = std::move(*static_cast<Completion *>(data));
                g_object_unref(dialog);
                if (done) {
                    done(response == GTK_RESPONSE_ACCEPT, std::move(files));
                }
            });
        }),
        new Completion(std::move(completion)),
        +[](gpointer data, GClosure *) { delete static_cast<Completion *>(data); },
        GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
    return true;
}

} // namespace platform::ui::gtk
