#pragma once

namespace platform::ui::gtk {

// Sets the model's effective appearance from GTK's settings now and on every change of their dark-theme preference
// or theme name: dark when the preference is on or the theme's name ends in "-dark" or ":dark". Once per process.
void followGtkAppearance();

} // namespace platform::ui::gtk
