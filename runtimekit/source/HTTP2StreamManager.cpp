#include "runtimekit/HTTP2StreamManager.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/AnsweredCaller.h"
#include "runtimekit/CRTError.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/HTTP2Stream.h"
#include "runtimekit/PoolRelay.h"
#include "runtimekit/ShutdownCallbackCore.h"

#include <platform/async/ThreadPool.h>
#include <platform/core/CallbackGuard.h>

#include <tazu/http/request_response.h>

#include <array>
#include <atomic>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>

namespace runtimekit {

using platform::async::Task;

namespace {

using Stream = std::shared_ptr<HTTP2Stream>;

// One acquisition through C, in the frame of the caller it suspends (C's user data until it answers): the closures
// of its request and what C answered.
class AcquisitionAwaiter {
public:
    AcquisitionAwaiter(
        tazu_http2_stream_manager *manager,
        std::atomic<void *> &submissions,
        std::shared_ptr<HTTPStreamCallbackCore> callbackCore)
        : manager_(manager), submissions_(submissions), callbackCore_(std::move(callbackCore)) {}
    // A stream handed out to a caller whose frame went away without continuing.
    ~AcquisitionAwaiter() {
        if (stream_ != nullptr) {
            tazu_http_stream_release(stream_);
        }
    }
    AcquisitionAwaiter(const AcquisitionAwaiter &) = delete;
    AcquisitionAwaiter &operator=(const AcquisitionAwaiter &) = delete;

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> caller) {
        caller_.suspending(caller);
        submit();
        return caller_.suspended();
    }

    // The facade's stream is made here, on the caller's thread, which is also where it is most often let go: made on
    // the loop's thread, it would be freed into that thread's heap from another, contending with the loop's own
    // allocations.
    Stream await_resume() {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        Stream stream = std::make_shared<HTTP2Stream>(stream_, std::move(callbackCore_));
        stream_ = nullptr;
        return stream;
    }

private:
    // Marks the submissions as being handed to C by some thread; what is pushed meanwhile lies on top of it.
    static inline void *const kHanding = reinterpret_cast<void *>(std::uintptr_t{1});
    static constexpr std::size_t kBatch = 32;

    // Hands this acquisition to C: acquisitions made on several threads at once (a burst of callers on the pool) go
    // in batches under one taking of the C manager's lock, which the loops completing streams also take, by the
    // thread that found no one handing them over; the others leave theirs to it.
    void submit() {
        void *top = submissions_.load(std::memory_order_relaxed);
        do {
            next_ = top;
        } while (!submissions_.compare_exchange_weak(top, this, std::memory_order_release, std::memory_order_relaxed));
        if (top != nullptr) {
            return;
        }
        void *taken = submissions_.exchange(kHanding, std::memory_order_acquire);
        for (;;) {
            handToC(taken);
            void *handing = kHanding;
            if (submissions_.compare_exchange_strong(
                    handing, nullptr, std::memory_order_acq_rel, std::memory_order_acquire)) {
                return;
            }
            taken = submissions_.exchange(kHanding, std::memory_order_acquire);
        }
    }

    // |taken|, newest first down to nullptr or kHanding, in their order. Nothing of an acquisition is touched once C
    // has it: its answer may continue its caller, and end it, at once.
    void handToC(void *taken) {
        AcquisitionAwaiter *oldest = nullptr;
        while (taken != nullptr && taken != kHanding) {
            auto *awaiter = static_cast<AcquisitionAwaiter *>(taken);
            taken = awaiter->next_;
            awaiter->next_ = oldest;
            oldest = awaiter;
        }
        // Left unset: each entry handed over is written whole, and a batch is most often a few entries.
        std::array<tazu_http_make_request_options, kBatch> options;
        std::array<tazu_http2_stream_manager_acquire_stream_options, kBatch> acquisitions;
        while (oldest != nullptr) {
            std::size_t count = 0;
            for (; oldest != nullptr && count < kBatch; ++count) {
                AcquisitionAwaiter *awaiter = oldest;
                oldest = static_cast<AcquisitionAwaiter *>(awaiter->next_);
                // The C manager copies the options and takes its own reference on the request.
                options[count] = awaiter->callbackCore_->retainedRequestOptions();
                acquisitions[count] = {&options[count], onStreamAcquired, awaiter};
            }
            tazu_http2_stream_manager_acquire_streams(manager_, acquisitions.data(), count);
        }
    }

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
            stream_ = stream;
        }
        // Streams complete in bursts on a loop's thread (several in one read, each making the next acquisition's
        // stream there): their callers go to the pool together once the loop has handled what it read.
        StreamCallbackScope scope(stream);
        caller_.answer();
    }

    tazu_http2_stream_manager *manager_;
    std::atomic<void *> &submissions_;
    // The next older acquisition waiting to be handed to C.
    void *next_ = nullptr;
    std::shared_ptr<HTTPStreamCallbackCore> callbackCore_;
    AnsweredCaller caller_;
    // Ours to release once C has handed it out.
    tazu_http_stream *stream_ = nullptr;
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

// The closures go into their core here, before the coroutine: as its parameter they would be moved once more, into
// its frame.
Task<Stream> HTTP2StreamManager::acquireStream(const HTTPRequestOptions &requestOptions) {
    return acquireFrom(shared_from_this(), std::make_shared<HTTPStreamCallbackCore>(requestOptions));
}

Task<Stream> HTTP2StreamManager::acquireStream(HTTPRequestOptions &&requestOptions) {
    return acquireFrom(shared_from_this(), std::make_shared<HTTPStreamCallbackCore>(std::move(requestOptions)));
}

Task<Stream> HTTP2StreamManager::acquireFrom(
    std::shared_ptr<HTTP2StreamManager> manager, std::shared_ptr<HTTPStreamCallbackCore> callbackCore) {
    co_return co_await AcquisitionAwaiter(manager->rawValue_, manager->submissions_, std::move(callbackCore));
}

HTTPClientConnectionManagerMetrics HTTP2StreamManager::fetchMetrics() const {
    tazu_http_manager_metrics metrics{};
    tazu_http2_stream_manager_fetch_metrics(rawValue_, &metrics);
    return {metrics.available_concurrency, metrics.pending_concurrency_acquires, metrics.leased_concurrency};
}

} // namespace runtimekit
