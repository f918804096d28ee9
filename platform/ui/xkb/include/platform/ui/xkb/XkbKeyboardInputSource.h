#pragma once

#include "platform/ui/KeyboardInputSource.h"

#include <memory>
#include <string>
#include <string_view>

struct wl_display;

namespace platform::ui::xkb {

// The X11 source: the display's active XKB layout, the layout of the current group in the root window's
// _XKB_RULES_NAMES ("gb", "us,de"), reported with the identifier inputSourceIdForLayout gives. A new layout
// (setxkbmap) or a group switch is noticed from the display's events, read on the GLib default main context, and
// the handlers are called there when the identifier changed. Main thread only.

// The process-wide source: once GTK is initialised on a Wayland display, the Wayland source on GTK's own
// connection (opened on the first call that finds it so); else the one on $DISPLAY, opened on first use, which
// without an X11 display reports no source and never calls its handlers.
[[nodiscard]] std::shared_ptr<KeyboardInputSource> systemKeyboardInputSource();

// A source on a connection of its own to `displayName` ($DISPLAY when null), closed with the source; the same
// no-source answer when the display cannot be opened.
[[nodiscard]] std::shared_ptr<KeyboardInputSource> openKeyboardInputSource(const char *displayName = nullptr);

// The active layout of the first seat of a Wayland connection that GTK reads and dispatches on the GLib default
// main context (GDK's own, gdk_wayland_display_get_wl_display), which must outlive the source: the keymap the
// compositor sends and the group of the keyboard's modifiers, reported with the identifier inputSourceIdForLayout
// gives for the layout that xkeyboard-config names as the keymap does ("English (UK)" is "gb"). The keymap comes
// at once (the source makes round trips of its own when opened), the group whenever one of the connection's
// surfaces has the keyboard's focus; the handlers are called on the main context when the identifier changes.
// Lives in source/WaylandKeyboardInputSource.cpp.
[[nodiscard]] std::shared_ptr<KeyboardInputSource> openWaylandKeyboardInputSource(wl_display *display);

// "gb" gives "com.apple.keylayout.British", "de" "com.apple.keylayout.German" and "us" "com.apple.keylayout.US",
// whatever the variant; any other layout "org.freedesktop.xkb.<layout>", with ".<variant>" when there is one.
[[nodiscard]] std::string inputSourceIdForLayout(std::string_view layout, std::string_view variant);

} // namespace platform::ui::xkb
