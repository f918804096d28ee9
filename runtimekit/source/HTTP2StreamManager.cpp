#include "runtimekit/HTTP2StreamManager.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CRTError.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/HTTP2Stream.h"
#include "runtimekit/ShutdownCallbackCore.h"

#include <platform/async/ThreadPool.h>
#include <platform/core/CallbackGuard.h>

#include <tazu/http/connection.h>
#include <tazu/http/request_response.h>
#include <tazu/io/channel.h>
#include <tazu/io/event_loop.h>

#include <atomic>
#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace runtimekit {

using platform::async::Task;

namespace {

using Stream = std::shared_ptr<HTTP2Stream>;

// Continues callers of the shared pool whose streams C handed out. Streams complete in bursts on an event-loop thread
// (several in one read, each making the next acquisition's stream there); a job posted for each would make that
// thread wake a pool thread once a stream. Those answered on a loop are gathered until the loop has handled what it
// read (a task of that loop's), and one job is posted for what arrives until it starts, resuming them in order.
class PoolRelay {
public:
    static PoolRelay &shared() {
        static auto *relay = new PoolRelay(platform::async::ThreadPool::shared());
        return *relay;
    }

    [[nodiscard]] platform::async::Executor &executor() const { return executor_; }

    // From |loop|'s thread.
    void resumeAfterLoopTurn(std::coroutine_handle<> caller, tazu_event_loop *loop) {
        LoopTurn *turn = currentTurn;
        if (turn == nullptr) {
            turn = new LoopTurn;
            tazu_task_init(&turn->task, endLoopTurn, turn, "HTTP2StreamManager resumes");
            currentTurn = turn;
            tazu_event_loop_schedule_task_now(loop, &turn->task);
        }
        turn->callers.push_back(caller);
    }

    void resume(std::coroutine_handle<> caller) { resume(std::span<const std::coroutine_handle<>>(&caller, 1)); }

private:
    // The callers answered in one turn of a loop, on that loop's thread.
    struct LoopTurn {
        tazu_task task;
        std::vector<std::coroutine_handle<>> callers;
    };

    explicit PoolRelay(platform::async::Executor &executor) : executor_(executor) {}

    // Also when the loop goes away first (cancelled): the callers still continue.
    static void endLoopTurn(tazu_task *, void *arg, tazu_task_status) {
        std::unique_ptr<LoopTurn> turn(static_cast<LoopTurn *>(arg));
        if (currentTurn == turn.get()) {
            currentTurn = nullptr;
        }
        platform::core::guardCallback("HTTP2StreamManager resumes", [&] { shared().resume(turn->callers); });
    }

    void resume(std::span<const std::coroutine_handle<>> callers) {
        {
            std::lock_guard lock(mutex_);
            waiting_.insert(waiting_.end(), callers.begin(), callers.end());
            if (posted_) {
                return;
            }
            posted_ = true;
        }
        executor_.post([this] { resumeWaiting(); });
    }

    void resumeWaiting() {
        std::vector<std::coroutine_handle<>> callers;
        {
            std::lock_guard lock(mutex_);
            callers.swap(waiting_);
            posted_ = false;
        }
        for (std::coroutine_handle<> caller : callers) {
            caller.resume();
        }
    }

    static thread_local LoopTurn *currentTurn;

    platform::async::Executor &executor_;
    std::mutex mutex_;
    std::vector<std::coroutine_handle<>> waiting_;
    bool posted_ = false;
};

thread_local PoolRelay::LoopTurn *PoolRelay::currentTurn = nullptr;

// One acquisition through C, in the frame of the caller it suspends (C's user data until it answers): the closures
// of its request and what C answered. C's answer continues the caller exactly once, as a job of the executor it
// awaited on (never on the C thread), or on the caller's own thread when C answered before the caller had suspended.
class AcquisitionAwaiter {
public:
    AcquisitionAwaiter(tazu_http2_stream_manager *manager, std::shared_ptr<HTTPStreamCallbackCore> callbackCore)
        : manager_(manager), callbackCore_(std::move(callbackCore)) {}

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> caller) {
        caller_ = caller;
        platform::async::Executor *current = platform::async::currentExecutor();
        platform::async::Executor &target = current != nullptr ? *current : platform::async::currentExecutorOrPool();
        if (&target != &PoolRelay::shared().executor()) {
            executor_ = target.shared_from_this();
        }
        // The C manager copies the options and takes its own reference on the request.
        tazu_http_make_request_options options = callbackCore_->retainedRequestOptions();
        tazu_http2_stream_manager_acquire_stream_options acquisition{&options, onStreamAcquired, this};
        tazu_http2_stream_manager_acquire_stream(manager_, &acquisition);
        // Once suspended, C's answer may continue the caller, and end this awaiter, at once.
        return phase_.exchange(Phase::suspended, std::memory_order_acq_rel) != Phase::answered;
    }

    Stream await_resume() {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        return std::move(stream_);
    }

private:
    enum class Phase { starting, suspended, answered };

    static void onStreamAcquired(tazu_http_stream *stream, int errorCode, void *userData) {
        platform::core::guardCallback("HTTP2StreamManager::onStreamAcquired", [&] {
            static_cast<AcquisitionAwaiter *>(userData)->answer(errorCode, stream);
        });
    }

    void answer(int errorCode, tazu_http_stream *stream) {
        if (errorCode != 0) {
            // No C stream exists to give the closures' core back through its destroy callback.
            HTTPStreamCallbackCore::releaseAfterFailedRequest(callbackCore_.get());
            failure_ = std::make_exception_ptr(CommonRunTimeError(CRTError(errorCode)));
        } else {
            try {
                stream_ = std::make_shared<HTTP2Stream>(stream, std::move(callbackCore_));
            } catch (...) {
                failure_ = std::current_exception();
            }
        }
        std::coroutine_handle<> caller = caller_;
        std::shared_ptr<platform::async::Executor> executor = std::move(executor_);
        if (phase_.exchange(Phase::answered, std::memory_order_acq_rel) == Phase::starting) {
            return;
        }
        if (executor) {
            executor->post([caller] { caller.resume(); });
            return;
        }
        tazu_event_loop *loop =
            stream != nullptr
                ? tazu_channel_get_event_loop(tazu_http_connection_get_channel(tazu_http_stream_get_connection(stream)))
                : nullptr;
        if (loop != nullptr && tazu_event_loop_thread_is_callers_thread(loop)) {
            PoolRelay::shared().resumeAfterLoopTurn(caller, loop);
        } else {
            PoolRelay::shared().resume(caller);
        }
    }

    tazu_http2_stream_manager *manager_;
    std::shared_ptr<HTTPStreamCallbackCore> callbackCore_;
    std::coroutine_handle<> caller_;
    // Null for the shared pool, whose callers go through its relay.
    std::shared_ptr<platform::async::Executor> executor_;
    std::atomic<Phase> phase_{Phase::starting};
    Stream stream_;
    std::exception_ptr failure_;
};

} // namespace

std::shared_ptr<HTTP2StreamManager> HTTP2StreamManager::make(const HTTP2StreamManagerOptions &options) {
    if (!options.clientBootstrap) {
        throw CommonRunTimeError(CRTError(TAZU_ERROR_INVALID_ARGUMENT, "A stream manager needs a client bootstrap."));
    }
    tazu_http2_stream_manager *raw =
        ShutdownCallbackCore::makeCObject(options, [](const tazu_http2_stream_manager_options &c) {
            return tazu_http2_stream_manager_new(processAllocator(), &c);
        });
    return std::make_shared<HTTP2StreamManager>(Passkey{}, raw);
}

HTTP2StreamManager::~HTTP2StreamManager() {
    tazu_http2_stream_manager_release(rawValue_);
}

Task<Stream> HTTP2StreamManager::acquireStream(HTTPRequestOptions requestOptions) {
    return acquireFrom(shared_from_this(), std::move(requestOptions));
}

Task<Stream>
HTTP2StreamManager::acquireFrom(std::shared_ptr<HTTP2StreamManager> manager, HTTPRequestOptions requestOptions) {
    co_return co_await AcquisitionAwaiter(
        manager->rawValue_, std::make_shared<HTTPStreamCallbackCore>(std::move(requestOptions)));
}

HTTPClientConnectionManagerMetrics HTTP2StreamManager::fetchMetrics() const {
    tazu_http_manager_metrics metrics{};
    tazu_http2_stream_manager_fetch_metrics(rawValue_, &metrics);
    return {metrics.available_concurrency, metrics.pending_concurrency_acquires, metrics.leased_concurrency};
}

} // namespace runtimekit
