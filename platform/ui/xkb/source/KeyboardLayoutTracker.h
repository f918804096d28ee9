#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace platform::ui::xkb {

// What a Wayland keyboard tells of the active layout: the keymap the compositor sent and the layout (group) of
// its last modifiers, named with the identifiers the X11 source reports. Main thread only.
class KeyboardLayoutTracker {
public:
    // Keymaps are tens of KiB; a size past this is no keymap.
    static constexpr std::uint32_t maxKeymapSize = 4U << 20U;

    KeyboardLayoutTracker();
    ~KeyboardLayoutTracker();
    KeyboardLayoutTracker(const KeyboardLayoutTracker &) = delete;
    KeyboardLayoutTracker &operator=(const KeyboardLayoutTracker &) = delete;

    // A keymap event (|fd| stays the caller's to close). A keymap that is not XKB text, whose size is 0, past
    // maxKeymapSize or past the end of the file, or whose text does not compile is refused, and logged: the
    // keyboard then has none, and selected() is empty. Returns whether selected() changed.
    [[nodiscard]] bool takeKeymap(std::uint32_t format, int fd, std::uint32_t size);

    // A modifiers event; its group picks the layout (wrapped into the keymap's as XKB does). Returns whether
    // selected() changed.
    [[nodiscard]] bool
    takeModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group);

    // The active layout's identifier; none without a keymap.
    [[nodiscard]] const std::optional<std::string> &selected() const { return selected_; }

private:
    struct ContextFree {
        void operator()(xkb_context *context) const;
    };
    struct KeymapFree {
        void operator()(xkb_keymap *keymap) const;
    };
    struct StateFree {
        void operator()(xkb_state *state) const;
    };

    bool reselect();

    std::unique_ptr<xkb_context, ContextFree> context_;
    std::unique_ptr<xkb_keymap, KeymapFree> keymap_;
    std::unique_ptr<xkb_state, StateFree> state_;
    std::vector<std::string> layoutIds_;
    // depressed, latched and locked modifiers, group: kept for a keymap that comes after them.
    std::array<std::uint32_t, 4> modifiers_{};
    std::optional<std::string> selected_;
};

// The identifier of a keymap layout by its name there ("English (UK)", "German (no dead keys)"): the one
// inputSourceIdForLayout gives for the layout and variant that xkeyboard-config's registry describes so, as the
// X11 source reports it; "org.freedesktop.xkb." and the name itself for a name the registry does not know.
[[nodiscard]] std::string inputSourceIdForLayoutName(std::string_view name);

} // namespace platform::ui::xkb
