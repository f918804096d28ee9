#include "platform/async/MainExecutor.h"

#include "JobFailure.h"

#include <glib.h>

#include <deque>
#include <mutex>

namespace platform::async {

// One idle source drains everything queued when it runs; jobs posted meanwhile get the next source. So jobs
// run in posting order, one GLib source per batch rather than per job, and the loop stays responsive.
struct MainExecutor::State {
    std::mutex mutex;
    std::deque<Job> jobs;
    bool scheduled = false;
};

namespace {

gboolean drainMain(gpointer data) {
    auto *state = static_cast<MainExecutor::State *>(data);
    std::deque<Job> batch;
    {
        std::lock_guard lock(state->mutex);
        batch.swap(state->jobs);
        state->scheduled = false;
    }
    ExecutorScope scope(&MainExecutor::shared());
    for (Job &job : batch) {
        detail::runGuarded(job, "A job on the main thread");
    }
    return G_SOURCE_REMOVE;
}

} // namespace

MainExecutor::MainExecutor() : state_(new State()) {}

MainExecutor &MainExecutor::shared() {
    // Immortal, and owned by a shared pointer so that work in flight may hold it like any executor.
    static auto *instance = new std::shared_ptr<MainExecutor>(new MainExecutor());
    return **instance;
}

void MainExecutor::post(Job job) {
    bool attach = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->jobs.push_back(std::move(job));
        if (!state_->scheduled) {
            state_->scheduled = true;
            attach = true;
        }
    }
    if (attach) {
        GSource *source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(source, drainMain, state_, nullptr);
        g_source_attach(source, nullptr);
        g_source_unref(source);
    }
}

} // namespace platform::async
