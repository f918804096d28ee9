#pragma once

#include <filesystem>
#include <memory>

namespace platform::ui {
class View;
class Window;
} // namespace platform::ui

namespace platform::ui::gtk {

// The GTK 4 back end: a window's widgets are made when it is first shown and follow the model from then on;
// what the user does in them goes back into the model. Window positions and levels are not GTK 4's to set:
// such requests are logged at debug level. Main thread only.
class GtkBackend {
public:
    GtkBackend() = delete;

    // Initialises GTK (false when there is no display), installs the back end in the application and reads
    // the screens from the display.
    [[nodiscard]] static bool install();
    [[nodiscard]] static bool isInstalled();

    // Runs the main loop until the application terminates.
    static void run();

    // Renders the window's current content into a PNG file; false when it is not shown or cannot be rendered.
    [[nodiscard]] static bool saveSnapshot(Window &window, const std::filesystem::path &png);
    // The toolkit window of |window|, or null before it was shown (a GtkWindow*).
    [[nodiscard]] static void *nativeWindow(Window &window);
    // The toolkit control that shows |view| (a GtkWidget*), or null when the view is not shown or is a plain view.
    [[nodiscard]] static void *nativeControl(View &view);
};

} // namespace platform::ui::gtk
