#pragma once

// The GtkApplication's run: the URLs it is asked to open, a second start of the program and the end of the run.
// Main thread only.
namespace platform::ui::gtk {

// Ends the run of the GtkApplication, letting its hold go; false when it is not running.
bool quitApplication();

} // namespace platform::ui::gtk
