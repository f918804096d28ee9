#pragma once

#include "platform/ui/KeyboardInputSource.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform::ui::xkb {

// The X11 display's active XKB layout as a keyboard input source: the layout of the current group in the root
// window's _XKB_RULES_NAMES ("gb", "us,de"), reported with the identifier inputSourceIdForLayout gives. A new
// layout (setxkbmap) or a group switch is noticed from the display's events, read on the GLib default main
// context, and the handlers are called there when the identifier changed. Main thread only.

// The process-wide source on $DISPLAY, opened on first use. Without an X11 display it reports no source and never
// calls its handlers.
[[nodiscard]] std::shared_ptr<KeyboardInputSource> systemKeyboardInputSource();

// A source on a connection of its own to `displayName` ($DISPLAY when null), closed with the source; the same
// no-source answer when the display cannot be opened.
[[nodiscard]] std::shared_ptr<KeyboardInputSource> openKeyboardInputSource(const char *displayName = nullptr);

// "gb" gives "com.apple.keylayout.British", "de" "com.apple.keylayout.German" and "us" "com.apple.keylayout.US",
// whatever the variant; any other layout "org.freedesktop.xkb.<layout>", with ".<variant>" when there is one.
[[nodiscard]] std::string inputSourceIdForLayout(std::string_view layout, std::string_view variant);

} // namespace platform::ui::xkb
