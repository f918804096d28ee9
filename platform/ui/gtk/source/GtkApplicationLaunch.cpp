#include "GtkApplicationLaunch.h"

#include "GtkApplicationMenu.h"

#include "platform/core/CallbackGuard.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/gtk/GtkBackend.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <array>
#include <csignal>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::ui::gtk {

namespace {

using platform::core::guardCallback;

static_assert(GtkBackend::handlesOpenFlag == G_APPLICATION_HANDLES_OPEN);

platform::logging::Logger launchLogger() {
    return platform::logging::LoggingSystem::defaultLogger();
}

// The run under way: launching finishes at the first "open" or "activate", which GApplication emits for the
// program's own command line; every later one comes from another process.
struct Run {
    std::function<void()> didFinishLaunching;
    bool launched = false;
    bool held = false;
    bool running = false;
    // Set once the run was asked to end: a signal that comes after it asks nothing more.
    bool quitting = false;
};
Run *theRun = nullptr;

// The signals with which a desktop's session, a terminal or a service manager ends a program. While the run goes
// on, each asks the application to terminate as a Quit command does (Application::terminate(): the delegate may
// finish its work first, and the run then returns its status); one that comes while that is under way adds nothing,
// as a second Quit adds nothing. Once the run is over, the signals' own actions are back.
class TerminationSignals {
public:
    explicit TerminationSignals(Run &run) : run_(run) {
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            watches_[i] = {this, &kSignals[i], 0};
            watches_[i].source = g_unix_signal_add(kSignals[i].number, &TerminationSignals::received, &watches_[i]);
        }
    }
    ~TerminationSignals() {
        for (auto &watch : watches_) {
            g_source_remove(watch.source);
        }
    }
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

private:
    struct Signal {
        int number;
        const char *name;
    };
    static constexpr std::array<Signal, 3> kSignals{{{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}}};
    struct Watch {
        TerminationSignals *owner;
        const Signal *signal;
        guint source;
    };

    static gboolean received(gpointer data) {
        guardCallback("The handler of a signal that ends the program", [data] {
            const auto &watch = *static_cast<Watch *>(data);
            if (watch.owner->run_.quitting) {
                return; // the run ends already
            }
            launchLogger().info(std::string(watch.signal->name) + " received: the program quits as at Quit");
            Application::shared().terminate();
        });
        return G_SOURCE_CONTINUE;
    }

    Run &run_;
    std::array<Watch, kSignals.size()> watches_{};
};

// Launching finishes once; whether it did just now.
bool finishLaunching(Run &run) {
    if (run.launched) {
        return false;
    }
    run.launched = true;
    if (run.didFinishLaunching) {
        run.didFinishLaunching();
    }
    return true;
}

void onOpen(GApplication *, GFile **files, gint count, gchar *, gpointer data) {
    guardCallback("The GTK application's open handler", [&] {
        auto &run = *static_cast<Run *>(data);
        std::vector<std::string> urls;
        for (gint i = 0; i < count; ++i) {
            gchar *uri = g_file_get_uri(files[i]);
            if (uri != nullptr) {
                urls.emplace_back(uri);
                g_free(uri);
            }
        }
        if (!finishLaunching(run)) {
            launchLogger().info("Another start of the program handed over " + std::to_string(urls.size()) + " URL(s)");
        }
        if (!urls.empty()) {
            Application::shared().openUrls(urls);
        }
    });
}

void onActivate(GApplication *, gpointer data) {
    guardCallback("The GTK application's activate handler", [&] {
        if (!finishLaunching(*static_cast<Run *>(data))) {
            launchLogger().info("The program was started again: its windows come to the front");
            Application::shared().arrangeInFront();
        }
    });
}

} // namespace

bool quitApplication() {
    GtkApplication *app = application();
    if (theRun == nullptr || !theRun->running || app == nullptr) {
        return false;
    }
    theRun->quitting = true;
    if (std::exchange(theRun->held, false)) {
        g_application_release(G_APPLICATION(app));
    }
    g_application_quit(G_APPLICATION(app));
    return true;
}

} // namespace platform::ui::gtk

namespace platform::ui::gtk {

bool GtkBackend::isRemote() {
    GtkApplication *app = gtk::application();
    return app != nullptr && g_application_get_is_registered(G_APPLICATION(app)) &&
           g_application_get_is_remote(G_APPLICATION(app));
}

int GtkBackend::runApplication(const std::vector<std::string> &arguments, std::function<void()> didFinishLaunching) {
    GtkApplication *app = gtk::application();
    if (app == nullptr) {
        // No application to run (it could not be registered): the plain main loop, the URLs after launching.
        Run run{std::move(didFinishLaunching)};
        const TerminationSignals signals(run);
        finishLaunching(run);
        if (arguments.size() > 1) {
            Application::shared().openUrls({arguments.begin() + 1, arguments.end()});
        }
        GtkBackend::run();
        return 0;
    }
    Run run{std::move(didFinishLaunching)};
    const gulong opened = g_signal_connect(app, "open", G_CALLBACK(onOpen), &run);
    const gulong activated = g_signal_connect(app, "activate", G_CALLBACK(onActivate), &run);
    // The primary instance goes on while no window shows: the program ends only when it terminates, also at a
    // signal. A remote instance only hands over and ends at once: the signals keep their own actions there.
    std::optional<TerminationSignals> signals;
    if (!isRemote()) {
        g_application_hold(G_APPLICATION(app));
        run.held = true;
        signals.emplace(run);
    }
    std::vector<std::string> copies(arguments.begin(), arguments.end());
    if (copies.empty()) {
        copies.emplace_back("quorvel-client");
    }
    std::vector<char *> argv;
    for (auto &argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    run.running = true;
    theRun = &run;
    const int status = g_application_run(G_APPLICATION(app), static_cast<int>(copies.size()), argv.data());
    theRun = nullptr;
    if (run.held) {
        g_application_release(G_APPLICATION(app));
    }
    g_signal_handler_disconnect(app, opened);
    g_signal_handler_disconnect(app, activated);
    return status;
}

} // namespace platform::ui::gtk
