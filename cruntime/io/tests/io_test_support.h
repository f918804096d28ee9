#pragma once

#include <tazu/common/clock.h>
#include <tazu/common/condition_variable.h>
#include <tazu/common/mutex.h>
#include <tazu/io/event_loop.h>
#include <tazu/io/io.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace iotest {

// Initialises the library for the test's lifetime.
class IoLibrary : public ::testing::Test {
protected:
    void SetUp() override { tazu_io_library_init(tazu_default_allocator()); }
    void TearDown() override { tazu_io_library_clean_up(); }
};

// A flag other threads set; waits are bounded.
class Signal {
public:
    void set() {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
        cv_.notify_all();
    }
    [[nodiscard]] bool wait(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, limit, [this] { return set_; });
    }
    // Polls |pred| (which takes its own locks) until it holds or |limit| passes.
    [[nodiscard]] static bool
    waitFor(const std::function<bool()> &pred, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void notify() {
        std::lock_guard<std::mutex> lock(mutex_);
        cv_.notify_all();
    }
    std::mutex &mutex() { return mutex_; }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool set_ = false;
};

// Runs |fn| on |loop|'s thread and waits for it (bounded).
inline void runOnLoop(tazu_event_loop *loop, const std::function<void()> &fn) {
    struct Ctx {
        const std::function<void()> *fn;
        Signal done;
    } ctx{&fn, {}};
    tazu_task task;
    tazu_task_init(
        &task,
        [](tazu_task *, void *arg, tazu_task_status) {
            auto *c = static_cast<Ctx *>(arg);
            (*c->fn)();
            c->done.set();
        },
        &ctx,
        "test_on_loop");
    tazu_event_loop_schedule_task_now(loop, &task);
    ASSERT_TRUE(ctx.done.wait());
}

} // namespace iotest
