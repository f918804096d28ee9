#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform::ui {

// The keyboard input source (layout) the user has selected, and the notice of its change. Identifiers are those
// of the desktop platform the callers were written for ("com.apple.keylayout.British"), so that code keyed on
// them works unchanged. Main thread only: change handlers are called there.
class KeyboardInputSource {
public:
    using ChangeHandler = std::function<void()>;

    virtual ~KeyboardInputSource() = default;

    // The selected source's identifier; none when it cannot be told (no display, say).
    [[nodiscard]] virtual std::optional<std::string> selectedInputSourceId() const = 0;

    // Calls `handler` on the main thread after each change of the selection, until removeChangeHandler is given
    // the returned id (after which it is never called again).
    [[nodiscard]] virtual std::uint64_t addChangeHandler(ChangeHandler handler) = 0;
    virtual void removeChangeHandler(std::uint64_t id) = 0;
};

} // namespace platform::ui
