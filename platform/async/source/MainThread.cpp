/*
 * Runs closures on the main thread, directly when the caller is already on it and through
 * MainExecutor otherwise.
 */
#include "platform/async/MainThread.h"

#include "platform/async/MainExecutor.h"
#include "platform/core/CallbackGuard.h"
#include "platform/core/ThreadIdentity.h"

#include <exception>
#include <future>

namespace platform::async {

void executeOnMainThread(Job work) {
    if (!work) {
        return;
    }
    if (core::isMainThread()) {
        core::guardCallback("A closure on the main thread", work);
        return;
    }
    MainExecutor::shared().post(std::move(work));
}

void executeOnMainThreadSync(const std::function<void()> &work) {
    if (!work) {
        return;
    }
    // Posting and then waiting here would deadlock: the blocked thread is the one that has to run
    // the job.
    if (core::isMainThread()) {
        work();
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    // The captured references stay valid while work runs, because finished.get() holds this frame
    // until the promise is set.
    MainExecutor::shared().post([&work, &done] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

} // namespace platform::async
