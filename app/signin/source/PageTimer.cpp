/*
 * Fires a one-shot time-out in two hops: the clock's callback only posts to the main executor, and
 * the posted task checks the shared state before it runs the block. Both hold the state weakly, so
 * destroying the timer also stops a firing already posted.
 */
#include "PageTimer.h"

#include "platform/async/MainExecutor.h"

namespace app {

struct PageTimer::State {
    std::function<void()> block;
    bool valid = true; // read and written on the main thread only
};

PageTimer::PageTimer(platform::async::Clock &clock, std::chrono::milliseconds interval, std::function<void()> block)
    : clock_(clock), state_(std::make_shared<State>()) {
    state_->block = std::move(block);
    std::weak_ptr<State> weak = state_;
    id_ = clock_.scheduleAfter(interval, [weak] {
        platform::async::MainExecutor::shared().post([weak] {
            auto state = weak.lock();
            if (!state || !state->valid) {
                return;
            }
            state->valid = false;
            // Moved out first, so the block may invalidate its own timer while it runs.
            auto block = std::move(state->block);
            block();
        });
    });
}

PageTimer::~PageTimer() {
    invalidate();
}

void PageTimer::invalidate() {
    if (state_->valid) {
        state_->valid = false;
        (void)clock_.cancel(id_);
    }
    state_->block = nullptr;
}

bool PageTimer::isValid() const {
    return state_->valid;
}

} // namespace app
