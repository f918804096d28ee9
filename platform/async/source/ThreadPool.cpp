/*
 * A fixed set of workers takes jobs from one queue in posting order. Jobs run with the lock
 * released, so they overlap and may finish in another order. On destruction the workers empty the
 * queue before they leave.
 */
#include "platform/async/ThreadPool.h"

#include "platform/core/CallbackGuard.h"
#include "platform/core/Processors.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace platform::async {

// Each worker shares ownership of this, so one that the destructor detaches still has its mutex
// and queue once the pool is gone.
struct ThreadPool::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    std::vector<std::thread> threads;
};

namespace {

void work(ThreadPool *pool, const std::shared_ptr<ThreadPool::State> &state) {
    // Named for debuggers only: log records name pool threads by the queue they serve, or by address.
    pthread_setname_np(pthread_self(), "quorvel-pool");
    ExecutorScope scope(pool);
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->stopping || !state->jobs.empty(); });
        // Stopping alone does not end a worker: jobs still queued run first.
        if (state->jobs.empty()) {
            return;
        }
        Job job = std::move(state->jobs.front());
        state->jobs.pop_front();
        lock.unlock();
        core::guardCallback("A job on the thread pool", job);
        // Destroys the job's captures before relocking: their destructors may post here or drop
        // the last reference to the pool, and both take this non-recursive mutex.
        job = Job();
        lock.lock();
    }
}

} // namespace

ThreadPool::ThreadPool(std::size_t threads) : state_(std::make_shared<State>()) {
    // A request for 0 threads still gets one, as otherwise posted jobs would never run.
    threads = std::max<std::size_t>(threads, 1);
    for (std::size_t i = 0; i < threads; ++i) {
        state_->threads.emplace_back(work, this, state_);
    }
}

ThreadPool &ThreadPool::shared() {
    static auto *instance = new std::shared_ptr<ThreadPool>(
        new ThreadPool(std::max<std::size_t>(2, platform::core::usableProcessorCount())));
    return **instance;
}

std::shared_ptr<ThreadPool> ThreadPool::create(std::size_t threads) {
    return std::shared_ptr<ThreadPool>(new ThreadPool(threads));
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    for (auto &thread : state_->threads) {
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach(); // the last owner let go inside one of our own jobs
        } else {
            thread.join();
        }
    }
}

void ThreadPool::post(Job job) {
    {
        std::lock_guard lock(state_->mutex);
        state_->jobs.push_back(std::move(job));
    }
    state_->wake.notify_one();
}

std::size_t ThreadPool::threadCount() const noexcept {
    return state_->threads.size();
}

} // namespace platform::async
