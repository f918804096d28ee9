#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class View;
class Window;
} // namespace platform::ui

namespace platform::ui::gtk {

// The GTK 4 back end: a window's widgets are made when it is first shown and follow the model from then on;
// what the user does in them goes back into the model. Window levels are not GTK 4's to set: such requests are
// logged at debug level. Main thread only.
class GtkBackend {
public:
    GtkBackend() = delete;

    // GApplicationFlags' G_APPLICATION_NON_UNIQUE and G_APPLICATION_HANDLES_OPEN.
    static constexpr std::uint32_t nonUniqueFlag = 1u << 5;
    static constexpr std::uint32_t handlesOpenFlag = 1u << 2;
    // Who the program is to the desktop: its application id (a D-Bus name; empty for none, which keeps it off the
    // session bus), GApplicationFlags bits and the name windows without a title of their own go by (empty: the
    // program's file name).
    struct ApplicationIdentity {
        std::string applicationId;
        std::uint32_t flags = nonUniqueFlag;
        std::string displayName{};
    };

    // Initialises GTK (false when there is no display), makes the one GtkApplication behind the model's
    // application on the first call (later calls keep it and its id), installs the back end in the application
    // and reads the screens from the display. Windows become the GtkApplication's windows; its menu bar mirrors
    // the application's main menu.
    [[nodiscard]] static bool install(const ApplicationIdentity &identity);
    // Without an identity: no application id, not unique.
    [[nodiscard]] static bool install();
    [[nodiscard]] static bool isInstalled();
    // The GtkApplication (a GtkApplication*), null before install().
    [[nodiscard]] static void *application();

    // Runs the main loop until the application terminates.
    static void run();

    // Whether another process already is the application of this id on the session bus (an id without
    // nonUniqueFlag, and a session bus): this one can then only hand over to it.
    [[nodiscard]] static bool isRemote();
    // Runs the GtkApplication on |arguments|, the program's name and the URLs to open (GApplication sees nothing
    // else), until the application terminates; its exit status. In the primary instance |didFinishLaunching| runs
    // once, before the program's own URLs reach Application::openUrls; URLs that later starts of the program hand
    // over follow them there, and a later start without URLs brings the windows to the front. The application is
    // held meanwhile, so that it runs on while no window shows. In a remote instance the URLs, or the start, are
    // handed over to the primary one and the call returns at once. Once it has returned, the application is no
    // longer registered on the session bus: a program started then becomes the primary instance.
    static int runApplication(const std::vector<std::string> &arguments, std::function<void()> didFinishLaunching);

    // Renders the window's current content into a PNG file; false when it is not shown or cannot be rendered, and
    // also while a new layout of the window is pending (as after a change of its content): try again after a frame.
    [[nodiscard]] static bool saveSnapshot(Window &window, const std::filesystem::path &png);
    // The toolkit window of |window|, or null before it was shown (a GtkWindow*).
    [[nodiscard]] static void *nativeWindow(Window &window);
    // The toolkit control that shows |view| (a GtkWidget*), or null when the view is not shown or is a plain view.
    [[nodiscard]] static void *nativeControl(View &view);
};

} // namespace platform::ui::gtk
