#pragma once

// What the tests that run the program itself on a desktop of their own share: the profile of scripts/run.sh for the
// running simulator, the simulator's catalog of on-demand applications, the program's bundle, its window manager, page
// and main window, and the catalog's tiles clicked where they lie on the screen. Main thread.
#include "OnScreenInput.h"
#include "X11Desktop.h"

#include "app/catalog/AppLaunchViewController.h"
#include "app/interfaces/AppDependencyProvider.h"
#include "app/windows/INavigationWindowController.h"
#include "app/windows/IQuorvelClientWindowManager.h"
#include "app/windows/QuorvelClientWindowManager.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/testing/Python.h"
#include "platform/testing/Simulator.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/gtk/GtkBackend.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace app::guitests {

// The user's folders (XDG cache, data, config and state) inside |root|: GLib reads them once per process, and
// WebKit's sandbox binds them.
inline void useXdgFoldersIn(const std::filesystem::path &root) {
    for (const char *name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
        const auto folder = root / name;
        std::filesystem::create_directories(folder);
        ::setenv(name, folder.c_str(), 1);
    }
}

// Writes the profile of scripts/run.sh into |home|, by the same script (scripts/sim-profile.py): the deployment's
// settings for |sim|, and |options| ("--save-start-url", "--accept-agreement", blank-separated).
inline testsupport::PythonResult writeSimulatorProfile(
    const testsupport::Simulator &sim, const std::filesystem::path &home, const std::string &options) {
    std::string arguments;
    for (std::size_t start = 0; start < options.size();) {
        auto end = options.find(' ', start);
        end = end == std::string::npos ? options.size() : end;
        if (end > start) {
            arguments += ", '" + options.substr(start, end - start) + "'";
        }
        start = end + 1;
    }
    return testsupport::runPython(
        "import runpy, sys\n"
        "sys.argv = ['sim-profile.py', open(sys.argv[1]).read(), '" +
            home.string() + "'" + arguments +
            "]\n"
            "runpy.run_path('" QUORVEL_SIM_PROFILE "', run_name='__main__')\n",
        platform::foundation::writeJson(sim.ready()));
}

// The program's bundle: the application's resources of the build, and the names the desktop knows it by.
inline void useProgramBundle() {
    platform::foundation::Bundle::setMain(std::make_shared<platform::foundation::Bundle>(
        platform::foundation::Bundle::Info{
            {"CFBundleName", "quorvel-client"},
            {"CFBundleDisplayName", "Quorvel"},
            {"CFBundleIdentifier", "com.quorvel.client"},
            {"CFBundleVersion", "1.2.3"}},
        QUORVEL_APP_RESOURCES));
}

// One catalog of the applications |appsJson| names (a JSON list), each on demand: its instance is "CREATING" for the
// launch and |creatingPolls| polls, then "ACTIVE", polled every second for at most a minute.
inline void scriptOnDemandCatalog(testsupport::Simulator &sim, const std::string &appsJson, int creatingPolls) {
    (void)sim.control(
        "POST", "catalog", platform::foundation::readJson(R"({"catalogs": [{"apps": )" + appsJson + "}]}"));
    (void)sim.control(
        "POST",
        "ondemand",
        platform::foundation::readJson(
            R"({"creating": )" + std::to_string(creatingPolls) +
            R"(, "then": "ACTIVE", "polling": {"totalWaitTimeInSeconds": 60, "nextRetryIntervalInMillis": 1000}})"));
}

// The program's window manager, as its container made it.
inline std::shared_ptr<IQuorvelClientWindowManager> windowManager() {
    return AppDependencyProvider::shared()->resolve<IQuorvelClientWindowManager>();
}

// The main window's current page when it is a |Page|, else null.
template <class Page> std::shared_ptr<Page> currentPage() {
    return std::dynamic_pointer_cast<Page>(windowManager()->getCurrentViewController());
}

// The main window, or null before the window manager has made it.
inline std::shared_ptr<platform::ui::Window> mainWindow() {
    auto manager = std::dynamic_pointer_cast<QuorvelClientWindowManager>(windowManager());
    auto controller =
        manager ? std::dynamic_pointer_cast<platform::ui::WindowController>(manager->mainWindowController()) : nullptr;
    return controller ? controller->window() : nullptr;
}

// The catalog page once the main window shows it done loading with |count| applications, or null when it does not
// within |within|.
[[nodiscard]] inline std::shared_ptr<AppLaunchViewController>
shownCatalog(IQuorvelClientWindowManager &windows, int count, std::chrono::milliseconds within) {
    std::shared_ptr<AppLaunchViewController> catalog;
    (void)platform::async::runMainUntil(
        [&] {
            catalog = std::dynamic_pointer_cast<AppLaunchViewController>(windows.getCurrentViewController());
            return catalog && catalog->isLoadSequenceDone() &&
                   catalog->outlets().applicationsView->numberOfItems() == count;
        },
        within);
    return catalog && catalog->isLoadSequenceDone() && catalog->outlets().applicationsView->numberOfItems() == count
               ? catalog
               : nullptr;
}

// Clicks the middle of |grid|'s item |index| where the screen shows it: the grid's corner, and the item's frame in
// it (y-up), once GTK has a cell there (the grid makes its cells as it lays itself out, which can come well after
// the model has the item), and waits until the grid's window has had the click. False when the grid does not show
// a cell there within |within|, or its window never gets the click.
[[nodiscard]] inline bool
clickCatalogItem(platform::ui::CollectionView &grid, int index, std::chrono::milliseconds within) {
    GtkWidget *widget = nullptr;
    double x = 0;
    double y = 0;
    if (!platform::async::runMainUntil(
            [&] {
                widget = static_cast<GtkWidget *>(platform::ui::gtk::GtkBackend::nativeControl(grid));
                if (widget == nullptr || !gtk_widget_get_mapped(widget) || gtk_widget_get_height(widget) <= 0) {
                    return false;
                }
                const auto frame = grid.frameForItem(index);
                x = frame.origin.x + frame.size.width / 2;
                y = grid.frame().size.height - frame.origin.y - frame.size.height / 2;
                // A cell: a child of the grid view under the scrolled window, or inside one.
                for (GtkWidget *under = gtk_widget_pick(widget, x, y, GTK_PICK_DEFAULT);
                     under != nullptr && under != widget;
                     under = gtk_widget_get_parent(under)) {
                    if (GtkWidget *parent = gtk_widget_get_parent(under);
                        parent != nullptr && GTK_IS_GRID_VIEW(parent)) {
                        return true;
                    }
                }
                return false;
            },
            within)) {
        return false;
    }
    const auto origin = viewer::guitests::screenOrigin(widget);
    return viewer::guitests::clickSeen(widget, origin.x + static_cast<int>(x), origin.y + static_cast<int>(y), within);
}

} // namespace app::guitests
