#include "platform/async/MainExecutor.h"

#include "platform/core/CallbackGuard.h"

#include <glib.h>

#include <deque>
#include <mutex>

namespace platform::async {

// One idle source runs as many jobs as were queued when it started; jobs posted meanwhile get the next source.
// So jobs run in posting order, one GLib source per batch rather than per job, and the loop stays responsive.
struct MainExecutor::State {
    std::mutex mutex;
    std::deque<Job> jobs;
    bool scheduled = false;
};

namespace {

void drainBatch(MainExecutor::State *state) {
    std::size_t batch = 0;
    {
        std::lock_guard lock(state->mutex);
        batch = state->jobs.size();
        state->scheduled = false;
    }
    ExecutorScope scope(&MainExecutor::shared());
    // One job at a time from the front of the shared queue (not a private copy of the batch): a job that runs
    // a nested main loop lets that loop take the next jobs, still in posting order.
    for (std::size_t i = 0; i < batch; ++i) {
        Job job;
        {
            std::lock_guard lock(state->mutex);
            if (state->jobs.empty()) {
                break;
            }
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
        }
        core::guardCallback("A job on the main thread", job);
    }
}

gboolean drainMain(gpointer data) {
    core::guardCallback(
        "The main executor's idle source", [data] { drainBatch(static_cast<MainExecutor::State *>(data)); });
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
