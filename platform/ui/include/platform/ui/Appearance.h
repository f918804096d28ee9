#pragma once

#include "platform/async/Observable.h"

namespace platform::ui {

// The two looks of the application.
enum class Appearance { light, dark };

// The application's effective appearance: light until a back end says otherwise (the GTK back end follows its
// settings: the dark-theme preference or a dark theme name). Observers are told on the main thread, where the
// back end (or a test) sets it. Main thread only.
[[nodiscard]] platform::async::Observable<Appearance> &effectiveAppearance();

} // namespace platform::ui
