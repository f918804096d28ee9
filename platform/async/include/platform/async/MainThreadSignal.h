#pragma once

#include <functional>
#include <memory>

namespace platform::async {

// A wake-up of the main thread that never allocates once made: signal() from any thread runs the callback on the
// main thread soon after; signals that come before it ran are merged into one run. For per-frame notices, where
// posting a job each time would allocate. Made and destroyed on the main thread; after destruction it never runs.
class MainThreadSignal {
public:
    explicit MainThreadSignal(std::function<void()> callback);
    ~MainThreadSignal();
    MainThreadSignal(const MainThreadSignal &) = delete;
    MainThreadSignal &operator=(const MainThreadSignal &) = delete;

    void signal() noexcept;

    struct Source;

private:
    Source *source_;
};

} // namespace platform::async
