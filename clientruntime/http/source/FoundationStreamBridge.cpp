/*
 * Carries a request body from a readable stream to a session that pulls it, by way of a bound pair
 * of streams. When the output half reports space, one write step runs on the thread pool: it
 * refills the buffer if that is empty, writes once, and closes the output when the source has
 * ended and the buffer is drained. The session pulls from the input half through the body object.
 * When it rewinds, the pair is replaced and the source is read again from offset 0. Write steps
 * and replacements both go through one coordinator, and the output is opened, written and closed
 * on one serial queue.
 */
#include "clientruntime/FoundationStreamBridge.h"

#include "clientruntime/AttributeKey.h"
#include "clientruntime/ByteStreamError.h"
#include "clientruntime/ClientError.h"

#include "platform/async/Continuation.h"
#include "platform/async/Spawn.h"
#include "platform/async/ThreadPool.h"
#include "platform/core/CallbackGuard.h"

namespace clientruntime {

using platform::net::BoundInputStream;
using platform::net::StreamEvent;
using platform::net::UrlBodyProvider;

namespace {

constexpr const char *kBridgeFile = "Wrenfold/FoundationStreamBridge.cpp";

// Runs |job| on |queue| and waits for it.
platform::async::Task<void> onQueue(platform::async::SerialQueue &queue, std::function<void()> job) {
    // The caller stays suspended until the job has run, so a job may refer to the caller's local
    // variables. A job must not throw, because the resume comes after it and would be skipped.
    co_await platform::async::withContinuation<void>([&](platform::async::Continuation<void> continuation) {
        queue.post([job = std::move(job), continuation] {
            job();
            continuation.resume();
        });
    });
}

} // namespace

// The body the session pulls: the input half of whichever pair is current, nothing while a restart makes a new one,
// and the error once the body failed.
class FoundationStreamBridge::Body final : public UrlBodyProvider {
public:
    Body(
        std::shared_ptr<BoundInputStream> input,
        std::optional<std::int64_t> length,
        std::weak_ptr<FoundationStreamBridge> bridge)
        : input_(std::move(input)), length_(length), bridge_(std::move(bridge)) {}

    [[nodiscard]] std::optional<std::int64_t> length() const override { return length_; }

    Pull pull(std::span<std::uint8_t> into) override {
        std::lock_guard lock(mutex_);
        // The failure is tested first because a rewind that fails leaves replacing_ set; the
        // session must then see the error and not go on waiting for a new pair.
        if (failure_) {
            return {Status::error, 0};
        }
        if (replacing_) {
            return {Status::notYet, 0};
        }
        return input_->pull(into);
    }

    bool rewind() override {
        auto bridge = bridge_.lock();
        if (!bridge) {
            return false;
        }
        // Called without mutex_ held, since the bridge's fail() comes back into this object's
        // fail(), which locks it. The body then reports an error besides refusing the rewind.
        if (!bridge->readableStream_->isSeekable()) {
            bridge->fail(std::make_exception_ptr(ByteStreamError::streamNotSeeakble()));
            return false;
        }
        {
            // Set before the work is spawned, so from here on no pull can take bytes left in the
            // old pair as the start of the repeated body.
            std::lock_guard lock(mutex_);
            replacing_ = true;
        }
        // True is returned before the new pair exists. Until install() runs, pulls answer notYet,
        // and the wakeup there tells the session to try again. The job captures a strong pointer
        // because the body itself holds only a weak one.
        platform::async::spawn(platform::async::ThreadPool::shared(), [bridge]() -> platform::async::Task<void> {
            try {
                auto replacing =
                    bridge->replaceStreams([body = bridge->body_](std::shared_ptr<BoundInputStream> input) {
                        body->install(std::move(input));
                    });
                co_await replacing;
            } catch (...) {
                // replaceStreams failed the body.
            }
        });
        return true;
    }

    void setWakeup(std::function<void()> wake) override {
        std::lock_guard lock(mutex_);
        // Kept as well as passed on, because each later input half needs the same wakeup from
        // install().
        wake_ = std::move(wake);
        input_->setWakeup(wake_);
    }

    [[nodiscard]] std::string errorDescription() const override {
        std::lock_guard lock(mutex_);
        return failure_.value_or("");
    }

    void install(std::shared_ptr<BoundInputStream> input) {
        // The wakeup is copied under the lock and called after it is released: a session that
        // pulls straight from the callback would otherwise lock the same non-recursive mutex
        // twice.
        std::function<void()> wake;
        {
            std::lock_guard lock(mutex_);
            input_ = std::move(input);
            input_->setWakeup(wake_);
            replacing_ = false;
            wake = wake_;
        }
        if (wake) {
            wake();
        }
    }

    void fail(std::string description) {
        // Wakes the session so that its next pull returns the error. A later failure overwrites
        // the text here, while the bridge keeps its first exception.
        std::function<void()> wake;
        {
            std::lock_guard lock(mutex_);
            failure_ = std::move(description);
            wake = wake_;
        }
        if (wake) {
            wake();
        }
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<BoundInputStream> input_;
    const std::optional<std::int64_t> length_;
    // Weak because the bridge owns this body through body_; a strong pointer back would keep both
    // alive for good.
    std::weak_ptr<FoundationStreamBridge> bridge_;
    std::function<void()> wake_;
    // True from an accepted rewind() until install() brings the new input half.
    bool replacing_ = false;
    // Once set it is not cleared, so a failed body stays failed even if a new pair is installed.
    std::optional<std::string> failure_;
};

std::shared_ptr<FoundationStreamBridge> FoundationStreamBridge::create(
    std::shared_ptr<ReadableStream> readableStream,
    std::size_t bridgeBufferSize,
    std::optional<std::size_t> boundStreamBufferSize,
    std::shared_ptr<LogAgent> logger,
    std::shared_ptr<HttpTelemetry> telemetry,
    std::string serverAddress) {
    auto bridge = std::make_shared<FoundationStreamBridge>(
        Made{},
        std::move(readableStream),
        bridgeBufferSize,
        boundStreamBufferSize,
        std::move(logger),
        std::move(telemetry),
        std::move(serverAddress));
    // Done here and not in the constructor, because weak_from_this() gives a usable pointer only
    // once a shared_ptr owns the bridge. The length is asked for once and stays fixed for the
    // body's life.
    bridge->body_ =
        std::make_shared<Body>(bridge->inputStream_, bridge->readableStream_->length(), bridge->weak_from_this());
    return bridge;
}

// Without a size of its own the bound pair gets the bridge's buffer size.
FoundationStreamBridge::FoundationStreamBridge(
    Made,
    std::shared_ptr<ReadableStream> readableStream,
    std::size_t bridgeBufferSize,
    std::optional<std::size_t> boundStreamBufferSize,
    std::shared_ptr<LogAgent> logger,
    std::shared_ptr<HttpTelemetry> telemetry,
    std::string serverAddress)
    : bridgeBufferSize_(bridgeBufferSize), boundStreamBufferSize_(boundStreamBufferSize.value_or(bridgeBufferSize)),
      readableStream_(std::move(readableStream)), logger_(std::move(logger)), telemetry_(std::move(telemetry)),
      serverAddress_(std::move(serverAddress)),
      queue_(platform::async::SerialQueue::create("TazuFoundationStreamBridge")) {
    buffer_.reserve(bridgeBufferSize_);
    // Has to follow the initialisation of queue_, on which the new output half is scheduled.
    makePair();
}

void FoundationStreamBridge::makePair() {
    // Replaces both halves together, so the output written to and the input handed to the body
    // belong to the same pair.
    auto pair = platform::net::makeBoundStreamPair(boundStreamBufferSize_);
    pair.output->schedule(queue_);
    inputStream_ = std::move(pair.input);
    outputStream_ = std::move(pair.output);
}

std::shared_ptr<UrlBodyProvider> FoundationStreamBridge::body() const {
    return body_;
}

void FoundationStreamBridge::fail(std::exception_ptr error) {
    {
        // The first error is the one failure() returns; later ones do not replace it. The lock is
        // released before the body is told, as that may run the session's wakeup.
        std::lock_guard lock(failureMutex_);
        if (!failure_) {
            failure_ = error;
        }
    }
    body_->fail(platform::core::describeFailure(error));
}

std::exception_ptr FoundationStreamBridge::failure() const {
    std::lock_guard lock(failureMutex_);
    return failure_;
}

platform::async::Task<void> FoundationStreamBridge::open() {
    std::weak_ptr<FoundationStreamBridge> weak = weak_from_this();
    auto opening = onQueue(*queue_, [this, weak] {
        // The delegate is set before the stream opens, so events from the opening find it in
        // place. It holds the bridge weakly, since the bridge owns the stream that holds the
        // delegate.
        outputStream_->setDelegate([weak](StreamEvent event) {
            if (auto bridge = weak.lock()) {
                bridge->stream(static_cast<unsigned>(event));
            }
        });
        outputStream_->open();
    });
    co_await opening;
}

platform::async::Task<void> FoundationStreamBridge::close() {
    auto closing = onQueue(*queue_, [this] {
        outputStream_->close();
        // With the delegate gone, the old stream can no longer start write steps for the bridge.
        outputStream_->setDelegate(nullptr);
    });
    co_await closing;
}

platform::async::Task<void>
FoundationStreamBridge::replaceStreams(std::function<void(std::shared_ptr<BoundInputStream>)> completion) {
    auto replacing =
        writeCoordinator_.perform([this, completion = std::move(completion)]() -> platform::async::Task<void> {
            // The old output is closed first, while outputStream_ still names it; makePair() below
            // overwrites that pointer.
            co_await close();
            if (!readableStream_->isSeekable()) {
                auto error = std::make_exception_ptr(ByteStreamError::streamNotSeeakble());
                fail(error);
                std::rethrow_exception(error);
            }
            // The session sends the request again from its start: nothing written before counts.
            try {
                readableStream_->seek(0);
            } catch (...) {
                fail(std::current_exception());
                throw;
            }
            // Bytes left here belong to the earlier attempt. If 1000 were read and 600 written,
            // the other 400 would otherwise go out ahead of the new body's first byte.
            buffer_.clear();
            // If the earlier attempt had reached the end, a flag left set would make the next
            // write step skip reading and close the new output at once, giving an empty body.
            readableStreamIsClosed_ = false;
            auto making = onQueue(*queue_, [this] { makePair(); });
            co_await making;
            // The body gets the new input half before the output opens, so the session is already
            // on the new pair when bytes start to flow.
            completion(inputStream_);
            co_await open();
        });
    co_await replacing;
}

void FoundationStreamBridge::stream(unsigned event) {
    switch (event) {
        case static_cast<unsigned>(StreamEvent::hasSpaceAvailable):
            // The handler returns at once and the step runs on the pool, holding the bridge by a
            // strong pointer. Each event leads to one read at most and one write at most; what is
            // left waits for the next event.
            platform::async::spawn(
                platform::async::ThreadPool::shared(), [self = shared_from_this()]() -> platform::async::Task<void> {
                    try {
                        auto step = self->writeCoordinator_.perform([self] { return self->writeToOutput(); });
                        co_await step;
                    } catch (...) {
                        // A refused write is the session's to judge; a failed read has failed the body already.
                    }
                });
            break;
        case static_cast<unsigned>(StreamEvent::errorOccurred): {
            logger_->info("FoundationStreamBridge: .errorOccurred event", kBridgeFile, "stream(_:handle:)", __LINE__);
            auto error = outputStream_->streamError();
            logger_->info(
                [&] { return "FoundationStreamBridge: Stream error: " + error.value_or("nil"); },
                kBridgeFile,
                "stream(_:handle:)",
                __LINE__);
            break;
        }
        case static_cast<unsigned>(StreamEvent::openCompleted):
        case static_cast<unsigned>(StreamEvent::hasBytesAvailable):
        case static_cast<unsigned>(StreamEvent::endEncountered):
            break;
        // The event arrives as a plain number, so values outside the enumeration end up here and
        // are logged.
        default:
            logger_->info(
                [&] { return "FoundationStreamBridge: Other stream event occurred: " + std::to_string(event); },
                kBridgeFile,
                "stream(_:handle:)",
                __LINE__);
            break;
    }
}

platform::async::Task<void> FoundationStreamBridge::writeToOutput() {
    // A refill waits until the buffer is fully written. With a size of 4, a source of 10 bytes and
    // full reads and writes, three steps carry 4, 4 and 2 bytes; the fourth finds the end and
    // closes.
    if (!readableStreamIsClosed_ && buffer_.empty()) {
        std::optional<Data> data;
        std::exception_ptr readFailure;
        try {
            data = co_await readableStream_->readAsync(bridgeBufferSize_ - buffer_.size());
        } catch (...) {
            readFailure = std::current_exception();
        }
        if (readFailure) {
            // The task fails now rather than stall until its idle time-out.
            fail(readFailure);
            std::rethrow_exception(readFailure);
        }
        if (data) {
            buffer_.insert(buffer_.end(), data->begin(), data->end());
        } else {
            // No value means that the source has ended. As the buffer is empty at this point, the
            // close below follows in the same step.
            readableStreamIsClosed_ = true;
        }
    }
    std::optional<std::string> writeError;
    if (!buffer_.empty()) {
        writeError = co_await writeToOutputStream();
    }
    // Both conditions are needed: closing while bytes remain in the buffer would cut the body
    // short.
    if (readableStreamIsClosed_ && buffer_.empty()) {
        co_await close();
    }
    // Thrown last, so a write error does not keep a finished body from being closed.
    if (writeError) {
        throw ClientError::unknownError(*writeError);
    }
}

platform::async::Task<std::optional<std::string>> FoundationStreamBridge::writeToOutputStream() {
    std::optional<std::string> error;
    auto writing = onQueue(*queue_, [this, &error] {
        // The stream may take fewer bytes than offered. Of 1000 offered and 600 taken, the first
        // 600 are erased and 400 stay at the front for the next step. A result of zero or below
        // leaves the buffer as it is, and the same bytes are offered again.
        const std::ptrdiff_t written = outputStream_->write(buffer_.data(), buffer_.size());
        if (written > 0) {
            logger_->debug(
                [&] { return "FoundationStreamBridge: wrote " + std::to_string(written) + " bytes to request body"; },
                kBridgeFile,
                "writeToOutputStream()",
                __LINE__);
            buffer_.erase(buffer_.begin(), buffer_.begin() + written);
            Attributes attributes;
            attributes.set(AttributeKey<std::string>("server.address"), serverAddress_);
            telemetry_->bytesSent()->add(written, attributes, telemetry_->contextManager()->current());
        }
        // Read in the same queue job as the write, so no other job on the queue can come between
        // the two.
        error = outputStream_->streamError();
    });
    co_await writing;
    co_return error;
}

} // namespace clientruntime
