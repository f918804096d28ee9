#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace platform::ui {

struct MouseEvent;

// Who hears of the pointer entering and leaving a tracking area. Main thread only.
class TrackingAreaOwner {
public:
    virtual ~TrackingAreaOwner() = default;
    virtual void mouseEntered(const MouseEvent &event) = 0;
    virtual void mouseExited(const MouseEvent &event) = 0;
};

// What a tracking area reports, and when.
enum TrackingAreaOptions : unsigned {
    trackingMouseEnteredAndExited = 0x01,
    trackingMouseMoved = 0x02,
    trackingCursorUpdate = 0x04,
    trackingActiveAlways = 0x80,
    trackingInVisibleRect = 0x200,
};

// A region of a view (its bounds) whose pointer entering and leaving reaches the owner, or the view itself when
// there is none (or it is gone), with the area in the event. Immutable; main thread only.
class TrackingArea {
public:
    using UserInfo = std::map<std::string, std::int64_t>;

    TrackingArea(unsigned options, std::weak_ptr<TrackingAreaOwner> owner, UserInfo userInfo)
        : options_(options), owner_(std::move(owner)), userInfo_(std::move(userInfo)) {}

    [[nodiscard]] unsigned options() const { return options_; }
    [[nodiscard]] std::shared_ptr<TrackingAreaOwner> owner() const { return owner_.lock(); }
    [[nodiscard]] const UserInfo &userInfo() const { return userInfo_; }

private:
    unsigned options_;
    std::weak_ptr<TrackingAreaOwner> owner_;
    UserInfo userInfo_;
};

} // namespace platform::ui
