#include "runtimekit/PoolRelay.h"

#include <platform/async/ThreadPool.h>
#include <platform/core/CallbackGuard.h>

#include <tazu/http/connection.h>
#include <tazu/http/request_response.h>
#include <tazu/io/channel.h>
#include <tazu/io/event_loop.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace runtimekit {

namespace {

// A caller to continue, or a job to run.
struct Handover {
    std::coroutine_handle<> caller;
    platform::async::Job job;

    void run() {
        if (caller) {
            caller.resume();
        } else {
            platform::core::guardCallback("A job on the thread pool", job);
        }
    }
};

// What one turn of a loop handed over, on that loop's thread.
struct LoopTurn {
    tazu_task task;
    std::vector<Handover> handovers;
};

// The stream whose callback runs on this thread, and the turn of this thread's loop gathering handovers. The stream's
// loop is looked up only when something is handed over: most callbacks hand nothing over.
thread_local tazu_http_stream *currentStream = nullptr;
thread_local LoopTurn *currentTurn = nullptr;

// The loop of |stream| when this thread runs it, else none.
tazu_event_loop *callersLoop(tazu_http_stream *stream) {
    tazu_http_connection *connection = tazu_http_stream_get_connection(stream);
    tazu_channel *channel = connection != nullptr ? tazu_http_connection_get_channel(connection) : nullptr;
    tazu_event_loop *loop = channel != nullptr ? tazu_channel_get_event_loop(channel) : nullptr;
    return loop != nullptr && tazu_event_loop_thread_is_callers_thread(loop) ? loop : nullptr;
}

class Relay {
public:
    static Relay &shared() {
        static auto *relay = new Relay(platform::async::ThreadPool::shared());
        return *relay;
    }

    void handOver(Handover handover) {
        LoopTurn *turn = currentStream != nullptr ? currentTurn : nullptr;
        if (turn == nullptr) {
            // A turn open on this thread is its loop's, which ends it once the loop has handled what it read.
            tazu_event_loop *loop = currentStream != nullptr ? callersLoop(currentStream) : nullptr;
            if (loop == nullptr) {
                std::vector<Handover> one;
                one.push_back(std::move(handover));
                post(std::move(one));
                return;
            }
            turn = new LoopTurn;
            tazu_task_init(&turn->task, endLoopTurn, turn, "runtimekit pool relay");
            currentTurn = turn;
            tazu_event_loop_schedule_task_now(loop, &turn->task);
        }
        turn->handovers.push_back(std::move(handover));
    }

    void post(std::vector<Handover> handovers) {
        {
            std::lock_guard lock(mutex_);
            if (waiting_.empty()) {
                waiting_ = std::move(handovers);
            } else {
                for (Handover &handover : handovers) {
                    waiting_.push_back(std::move(handover));
                }
            }
            if (posted_) {
                return;
            }
            posted_ = true;
        }
        executor_.post([this] { runWaiting(); });
    }

private:
    explicit Relay(platform::async::Executor &executor) : executor_(executor) {}

    // Also when the loop goes away first (cancelled): what was handed over still runs.
    static void endLoopTurn(tazu_task *, void *arg, tazu_task_status) {
        std::unique_ptr<LoopTurn> turn(static_cast<LoopTurn *>(arg));
        if (currentTurn == turn.get()) {
            currentTurn = nullptr;
        }
        platform::core::guardCallback("runtimekit pool relay", [&] { shared().post(std::move(turn->handovers)); });
    }

    void runWaiting() {
        std::vector<Handover> handovers;
        {
            std::lock_guard lock(mutex_);
            handovers.swap(waiting_);
            posted_ = false;
        }
        for (Handover &handover : handovers) {
            handover.run();
        }
    }

    platform::async::Executor &executor_;
    std::mutex mutex_;
    std::vector<Handover> waiting_;
    bool posted_ = false;
};

} // namespace

void continueOnSharedPool(std::coroutine_handle<> caller) {
    Relay::shared().handOver({caller, {}});
}

void postToSharedPool(platform::async::Job job) {
    Relay::shared().handOver({{}, std::move(job)});
}

StreamCallbackScope::StreamCallbackScope(tazu_http_stream *stream) noexcept : previous_(currentStream) {
    currentStream = stream;
}

StreamCallbackScope::~StreamCallbackScope() {
    currentStream = static_cast<tazu_http_stream *>(previous_);
}

} // namespace runtimekit
