#pragma once

#include "platform/ui/PointerEvent.h"
#include "platform/ui/ScrollEvent.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform::mivo {

class SessionLink;

// The client's pointer: motion over a surface goes out as an absolute position across the head it shows (0..65535),
// or, while the server runs a relative mode, as pixel deltas; buttons and the wheel with it. Precise scrolls count 10
// points a notch. Thread-safe.
class Pointer {
public:
    explicit Pointer(std::shared_ptr<SessionLink> link);
    Pointer(const Pointer &) = delete;
    Pointer &operator=(const Pointer &) = delete;

    // The server's word (false before it).
    [[nodiscard]] bool supportsRelativePosition() const { return supported_.load(); }
    [[nodiscard]] bool relativePositionActive() const { return active_.load(); }
    // What the client asks for; sent to the server at once when connected, else with the connection.
    [[nodiscard]] bool prefersRelativePosition() const { return prefers_.load(); }
    void setPrefersRelativePosition(bool prefers);
    // A left click with Control held goes out as a right click.
    [[nodiscard]] bool controlClickAsRightClick() const { return controlClick_.load(); }
    void setControlClickAsRightClick(bool enabled) { controlClick_.store(enabled); }

    // Events of the surface showing |headId|, whose bounds are |width| x |height| points, shown at |scale| points per
    // remote pixel. Main thread.
    void handlePointerEvent(
        std::uint16_t headId, double width, double height, double scale, const platform::ui::PointerEvent &event);
    void handleScrollEvent(const platform::ui::ScrollEvent &event);

    // The library's side: the server's pointer mode, and a new connection.
    void serverModeChanged(bool supported, bool active);
    void connected();

private:
    std::shared_ptr<SessionLink> link_;
    std::atomic<bool> supported_{false};
    std::atomic<bool> active_{false};
    std::atomic<bool> prefers_{false};
    std::atomic<bool> controlClick_{false};
    std::mutex mutex_;
    std::uint8_t buttons_ = 0;
    bool rightFromControl_ = false;
    std::uint16_t lastHead_ = 0;
    std::uint16_t lastX_ = 0;
    std::uint16_t lastY_ = 0;
};

} // namespace platform::mivo
