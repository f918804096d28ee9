#include "platform/async/SyncWait.h"

#include "platform/async/ThreadPool.h"
#include "platform/core/CallbackGuard.h"
#include "platform/core/ThreadIdentity.h"

#include <glib.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>

namespace platform::async {

namespace {

gboolean wakeUp(gpointer) {
    return G_SOURCE_CONTINUE;
}

// The calling thread's own loop for syncWait off the main thread. Jobs that arrive after the wait ended
// (a late continuation, say) go on to the pool rather than being lost.
class LoopExecutor final : public Executor {
public:
    void post(Job job) override {
        {
            std::lock_guard lock(mutex_);
            if (!closed_) {
                jobs_.push_back(std::move(job));
                wake_.notify_one();
                return;
            }
        }
        ThreadPool::shared().post(std::move(job));
    }

    // Makes run() look at its condition again.
    void wake() {
        std::lock_guard lock(mutex_);
        wake_.notify_one();
    }

    void run(const std::function<bool()> &done) {
        ExecutorScope scope(this);
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                if (jobs_.empty()) {
                    if (done()) {
                        closed_ = true;
                        return;
                    }
                    // Polls as well, in case something finishes without posting here or waking this loop.
                    wake_.wait_for(lock, std::chrono::milliseconds(5));
                    continue;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            core::guardCallback("A job of syncWait", job);
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool closed_ = false;
};

} // namespace

bool runMainUntil(const std::function<bool()> &predicate, std::chrono::steady_clock::duration timeout) {
    if (!core::isMainThread()) {
        throw std::logic_error("runMainUntil must be called on the main thread");
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    GMainContext *context = g_main_context_default();
    GSource *ticker = nullptr;
    bool satisfied = false;
    for (;;) {
        if (predicate()) {
            satisfied = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        if (ticker == nullptr) {
            // Wakes the loop every few milliseconds so that the predicate and the deadline are checked.
            ticker = g_timeout_source_new(2);
            g_source_set_callback(ticker, wakeUp, nullptr, nullptr);
            g_source_attach(ticker, context);
        }
        g_main_context_iteration(context, TRUE);
    }
    if (ticker != nullptr) {
        g_source_destroy(ticker);
        g_source_unref(ticker);
    }
    return satisfied;
}

namespace detail {

void runUntilDone(std::coroutine_handle<> start, const std::function<bool()> &done, std::function<void()> &wake) {
    if (core::isMainThread()) {
        // An end on the main thread comes inside start.resume() or a job the loop runs, and the predicate is looked
        // at again right after either: only another thread has to wake the loop (a wake-up left pending costs the
        // loop's next iteration a spurious turn, and its write a system call).
        wake = [] {
            if (!core::isMainThread()) {
                g_main_context_wakeup(g_main_context_default());
            }
        };
        start.resume();
        runMainUntil(done, std::chrono::hours(24 * 365));
        return;
    }
    auto loop = std::make_shared<LoopExecutor>();
    wake = [loop] { loop->wake(); };
    loop->post([start] { start.resume(); });
    loop->run(done);
}

} // namespace detail

} // namespace platform::async
