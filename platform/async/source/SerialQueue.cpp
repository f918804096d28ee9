#include "platform/async/SerialQueue.h"

#include "platform/async/ThreadPool.h"
#include "platform/core/CallbackGuard.h"
#include "platform/core/ThreadIdentity.h"

#include <deque>
#include <mutex>

namespace platform::async {

struct SerialQueue::State {
    std::mutex mutex;
    std::deque<Job> jobs;
    bool running = false;
};

std::shared_ptr<SerialQueue> SerialQueue::create(std::string label) {
    return create(std::move(label), ThreadPool::shared().shared_from_this());
}

std::shared_ptr<SerialQueue> SerialQueue::create(std::string label, std::shared_ptr<Executor> target) {
    if (!target) {
        target = ThreadPool::shared().shared_from_this();
    }
    return std::shared_ptr<SerialQueue>(new SerialQueue(std::move(label), std::move(target)));
}

SerialQueue::SerialQueue(std::string label, std::shared_ptr<Executor> target)
    : label_(std::move(label)), target_(std::move(target)), state_(std::make_unique<State>()) {}

SerialQueue::~SerialQueue() = default;

void SerialQueue::post(Job job) {
    bool start = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->jobs.push_back(std::move(job));
        if (!state_->running) {
            state_->running = true;
            start = true;
        }
    }
    if (start) {
        auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
        target_->post([self] { self->drain(); });
    }
}

// Runs a bounded batch, then hands the rest back to the target so that one busy queue cannot hold a pool
// thread for ever. Only one drain is in flight at a time ("running"), which is what keeps the order.
void SerialQueue::drain() {
    ExecutorScope scope(this);
    core::QueueLabelScope label(label_);
    const std::string callback = "A job on the serial queue " + label_;
    for (int i = 0; i < 64; ++i) {
        Job job;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->jobs.empty()) {
                state_->running = false;
                return;
            }
            job = std::move(state_->jobs.front());
            state_->jobs.pop_front();
        }
        core::guardCallback(callback, job);
    }
    auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
    target_->post([self] { self->drain(); });
}

} // namespace platform::async
