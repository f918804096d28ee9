#include "platform/ui/gtk/GtkBackend.h"

#include "platform/ui/gtk/GtkPrinting.h"

#include "platform/core/CallbackGuard.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include "GtkAppearance.h"
#include "GtkApplicationLaunch.h"
#include "GtkApplicationMenu.h"
#include "GtkSheets.h"
#include "GtkTableView.h"
#include "GtkToolbar.h"
#include "GtkWindowPeer.h"
#include "GtkWindowPlacement.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform::ui::gtk {

namespace {

using platform::core::guardCallback;

bool installed = false;
GMainLoop *mainLoop = nullptr;
bool quitBeforeRun = false;

class Backend final : public platform::ui::Backend {
public:
    std::unique_ptr<WindowPeer> makeWindowPeer(Window &window) override {
        return std::make_unique<GtkWindowPeer>(window);
    }

    int runModalAlert(Alert &alert) override {
        GtkWidget *dialog = gtk_window_new();
        gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
        // The window manager lists the question by its title, or by the program's name.
        const char *program = g_get_application_name();
        gtk_window_set_title(
            GTK_WINDOW(dialog), !alert.title.empty() ? alert.title.c_str() : (program != nullptr ? program : ""));
        // Transient for the window it is about, over which the desktop opens it.
        std::shared_ptr<Window> over = alert.window.lock();
        if (!over) {
            over = Application::shared().keyWindow();
        }
        if (over) {
            if (void *native = GtkBackend::nativeWindow(*over)) {
                gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(native));
            }
        }
        GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
        gtk_widget_set_margin_start(box, 20);
        gtk_widget_set_margin_end(box, 20);
        gtk_widget_set_margin_top(box, 20);
        gtk_widget_set_margin_bottom(box, 20);
        GtkWidget *message = gtk_label_new(alert.messageText.c_str());
        gtk_label_set_wrap(GTK_LABEL(message), TRUE);
        gtk_box_append(GTK_BOX(box), message);
        if (!alert.informativeText.empty()) {
            gtk_box_append(GTK_BOX(box), gtk_label_new(alert.informativeText.c_str()));
        }
        GtkWidget *buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_widget_set_halign(buttons, GTK_ALIGN_END);
        // Without an answer (the program ended the session) the question gets its last button's: the cancel.
        const int cancel = Alert::firstButtonReturn + std::max(0, static_cast<int>(alert.buttonTitles().size()) - 1);
        struct State {
            int cancel;
            std::function<void(int)> end;
        } state{cancel, nullptr};
        for (std::size_t i = 0; i < alert.buttonTitles().size(); ++i) {
            GtkWidget *button = gtk_button_new_with_label(alert.buttonTitles()[i].c_str());
            g_object_set_data(
                G_OBJECT(button), "quorvel-response", GINT_TO_POINTER(Alert::firstButtonReturn + static_cast<int>(i)));
            g_signal_connect(
                button,
                "clicked",
                G_CALLBACK(+[](GtkButton *b, gpointer data) {
                    auto *s = static_cast<State *>(data);
                    if (s->end) {
                        s->end(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "quorvel-response")));
                    }
                }),
                &state);
            gtk_box_append(GTK_BOX(buttons), button);
            // The first button answers Return, as it does on the platform's alerts.
            if (i == 0) {
                gtk_window_set_default_widget(GTK_WINDOW(dialog), button);
            }
        }
        gtk_box_append(GTK_BOX(box), buttons);
        gtk_window_set_child(GTK_WINDOW(dialog), box);
        g_signal_connect(
            dialog,
            "close-request",
            G_CALLBACK(+[](GtkWindow *, gpointer data) -> gboolean {
                auto *s = static_cast<State *>(data);
                if (s->end) {
                    s->end(s->cancel);
                }
                return TRUE;
            }),
            &state);
        // The application's modal session: the nested loop, ended by an answer or by the program's end.
        int response = Application::shared().runModalDialog([&](std::function<void(int)> end) {
            state.end = std::move(end);
            gtk_window_present(GTK_WINDOW(dialog));
        });
        state.end = nullptr;
        gtk_window_destroy(GTK_WINDOW(dialog));
        return response >= Alert::firstButtonReturn ? response : cancel;
    }

    void terminate() override {
        if (quitApplication()) {
            return;
        }
        if (mainLoop != nullptr) {
            g_main_loop_quit(mainLoop);
        } else {
            // Ended while launching (a modal session's Quit) before the main loop runs: it does not start.
            quitBeforeRun = true;
        }
    }

    void mainMenuChanged() override {
        mirrorMainMenu();
        // The bar appears or goes with its first or last menu: windows that show it keep their content size.
        for (auto &w : Application::shared().windows()) {
            if (auto *peer = dynamic_cast<GtkWindowPeer *>(w->peer()); peer != nullptr && w->showsMenuBar()) {
                peer->windowChanged(Property::menuBar);
            }
        }
    }

    // Each window of a running session is GTK-modal: its grab keeps pointer and keys from the program's other
    // windows (they share the default window group), and under X11 the window manager keeps the modal window,
    // transient for the one it opened over, active above it. The innermost session's grab is the one in force.
    void modalSessionChanged(Window *) override {
        auto &application = Application::shared();
        for (auto &w : application.windows()) {
            if (auto *peer = dynamic_cast<GtkWindowPeer *>(w->peer())) {
                peer->setModal(application.hasModalSession(*w));
            }
        }
    }

    int runPrintOperation(PrintOperation &operation) override {
        return platform::ui::gtk::runPrintOperation(operation, true);
    }

    bool beginSheet(Window &window, Alert &alert) override { return platform::ui::gtk::beginSheet(window, alert); }
    void sheetEnded(Window &window) override { platform::ui::gtk::sheetEnded(window); }
    bool beginOpenPanel(
        Window &window,
        const OpenPanel &panel,
        std::function<void(bool, std::vector<std::filesystem::path>)> completion) override {
        return platform::ui::gtk::beginOpenPanel(window, panel, std::move(completion));
    }

    bool openUrl(std::string_view url) override {
        // Links into the system settings ("x-apple.systempreferences:...") have no handler on Linux: taken as
        // opened, so that nobody is told of a failure, and noted at debug level.
        if (url.starts_with("x-apple.systempreferences:")) {
            logger().debug("No handler for system settings links on Linux; not opened: " + std::string(url));
            return true;
        }
        GError *error = nullptr;
        bool ok = g_app_info_launch_default_for_uri(std::string(url).c_str(), nullptr, &error);
        if (error != nullptr) {
            logger().warning(std::string("Could not open ") + std::string(url) + ": " + error->message);
            g_error_free(error);
        }
        return ok;
    }
};

void readScreens() {
    GdkDisplay *display = gdk_display_get_default();
    if (display == nullptr) {
        return;
    }
    GListModel *monitors = gdk_display_get_monitors(display);
    std::vector<std::shared_ptr<Screen>> screens;
    guint count = g_list_model_get_n_items(monitors);
    const int bottom = displayBottom();
    // GDK counts y downwards from the top of the display; ours counts up from the lowest bottom of the screens.
    const auto flipped = [bottom](const GdkRectangle &r) {
        return Rect{
            {static_cast<double>(r.x), static_cast<double>(bottom - r.y - r.height)},
            {static_cast<double>(r.width), static_cast<double>(r.height)}};
    };
    for (guint i = 0; i < count; ++i) {
        auto *monitor = GDK_MONITOR(g_list_model_get_item(monitors, i));
        GdkRectangle r;
        gdk_monitor_get_geometry(monitor, &r);
        const char *name = gdk_monitor_get_connector(monitor);
        // The visible frame leaves the desktop's panels out.
        screens.push_back(std::make_shared<Screen>(
            name ? name : "Display", flipped(r), flipped(workArea(monitor)), gdk_monitor_get_scale_factor(monitor)));
        g_object_unref(monitor);
    }
    if (!screens.empty()) {
        Application::shared().setScreens(std::move(screens));
    }
}

} // namespace

bool GtkBackend::install() {
    return install(ApplicationIdentity{});
}

bool GtkBackend::install(const ApplicationIdentity &identity) {
    if (!installed) {
        if (!gtk_init_check()) {
            return false;
        }
        installed = true;
        followGtkAppearance();
        // The model's screens follow the display's monitors as they come and go, and the desktop's panels.
        if (GdkDisplay *display = gdk_display_get_default()) {
            g_signal_connect(
                gdk_display_get_monitors(display),
                "items-changed",
                G_CALLBACK(+[](GListModel *, guint, guint, guint, gpointer) {
                    guardCallback("The GDK monitor list's change handler", [] { readScreens(); });
                }),
                nullptr);
            (void)connectWorkAreaChanges(
                display, +[](gpointer) { readScreens(); }, nullptr);
        }
    }
    // The name windows without a title go by; GLib takes it once.
    static bool named = false;
    if (!named) {
        std::error_code error;
        const auto program = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
        // What GTK writes beside the name where it records the program (recently used files).
        if (g_get_prgname() == nullptr && !program.empty()) {
            g_set_prgname(program.c_str());
        }
        const std::string name = !identity.displayName.empty() ? identity.displayName : program;
        if (!name.empty()) {
            g_set_application_name(name.c_str());
            named = true;
        }
    }
    (void)ensureApplication(identity.applicationId, identity.flags);
    Application::shared().setBackend(std::make_unique<Backend>());
    readScreens();
    mirrorMainMenu();
    return true;
}

void *GtkBackend::application() {
    return gtk::application();
}

bool GtkBackend::isInstalled() {
    return installed;
}

void GtkBackend::run() {
    if (std::exchange(quitBeforeRun, false)) {
        return;
    }
    mainLoop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(mainLoop);
    g_main_loop_unref(mainLoop);
    mainLoop = nullptr;
}

void *GtkBackend::nativeWindow(Window &window) {
    auto *peer = dynamic_cast<GtkWindowPeer *>(window.peer());
    return peer != nullptr ? peer->widget() : nullptr;
}

void *GtkBackend::nativeControl(View &view) {
    Window *window = view.window();
    auto *peer = window != nullptr ? dynamic_cast<GtkWindowPeer *>(window->peer()) : nullptr;
    return peer != nullptr ? peer->controlOf(&view) : nullptr;
}

bool GtkBackend::saveSnapshot(Window &window, const std::filesystem::path &png) {
    auto *peer = dynamic_cast<GtkWindowPeer *>(window.peer());
    if (peer == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(peer->widget()))) {
        return false;
    }
    GtkWidget *widget = GTK_WIDGET(peer->widget());
    int width = gtk_widget_get_width(widget);
    int height = gtk_widget_get_height(widget);
    if (width <= 0 || height <= 0) {
        return false;
    }
    GdkPaintable *paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot *snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), width, height);
    GskRenderNode *node = gtk_snapshot_free_to_node(snapshot);
    bool saved = false;
    if (node != nullptr) {
        GskRenderer *renderer = gtk_native_get_renderer(gtk_widget_get_native(widget));
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
        GdkTexture *texture = gsk_renderer_render_texture(renderer, node, &bounds);
        if (texture != nullptr) {
            saved = gdk_texture_save_to_png(texture, png.c_str());
            g_object_unref(texture);
        }
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return saved;
}

} // namespace platform::ui::gtk
