#pragma once

#include <cstdint>
#include <functional>

struct tazu_event_loop_group;

namespace runtimekit {

// A group of event loops, each on a thread of its own, on which the C runtime's network work runs. The C group lives
// until this object and every C holder (bootstraps, resolvers, connection managers) have let it go; the shutdown
// callback then runs once, on a thread of the C runtime's.
class EventLoopGroup {
public:
    // |threadCount| 0 asks for one loop per two processors (at least one). Throws CommonRunTimeError; the shutdown
    // callback of a group that could not be made never runs.
    explicit EventLoopGroup(std::uint16_t threadCount = 0, std::function<void()> shutdownCallback = {});
    ~EventLoopGroup();
    EventLoopGroup(const EventLoopGroup &) = delete;
    EventLoopGroup &operator=(const EventLoopGroup &) = delete;

    [[nodiscard]] tazu_event_loop_group *rawValue() const { return rawValue_; }

private:
    tazu_event_loop_group *rawValue_;
};

} // namespace runtimekit
