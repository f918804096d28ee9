#pragma once

// What the tests of the bridge and the engines share: a readable stream over memory that records its reads, the
// SHA-256 of bytes, the byte counts of the telemetry, a puller that reads a session body as a URL session does, and the
// log lines of platform::logging.

#include "clientruntime/ClientError.h"
#include "clientruntime/Stream.h"
#include "clientruntime/StreamError.h"

#include "platform/async/ResumeOn.h"
#include "platform/async/ThreadPool.h"
#include "platform/foundation/Hex.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/net/UrlBodyProvider.h"
#include "platform/testing/RecordingHandler.h"
#include "support/RecordingTelemetry.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace testsupport {

using clientruntime::ClientError;
using clientruntime::Data;

// The SHA-256 of |bytes| in lower-case hexadecimal, as the peers report what they received.
inline std::string sha256Hex(const Data &bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes.data(), bytes.size(), digest);
    return platform::foundation::hexEncoded(std::span<const std::uint8_t>(digest));
}

// The sum of what |instrument| counted, each count carrying "server.address" = |address|.
inline std::int64_t
countedFor(const RecordingTelemetry &recording, std::string_view instrument, const std::string &address) {
    std::int64_t sum = 0;
    for (const auto &value : recording.valuesOf(instrument)) {
        EXPECT_EQ(value.attributes->get(clientruntime::AttributeKey<std::string>("server.address")), address);
        sum += std::get<std::int64_t>(value.value);
    }
    return sum;
}

inline Data pattern(std::size_t size) {
    Data bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 131 + i / 251) & 0xff);
    }
    return bytes;
}

// A body in memory read through readAsync, which hops to the shared pool before it answers (so steps that overlap
// would show). It keeps the largest count asked for, the number of reads and whether two ever overlapped; it can
// fail at an offset, refuse to seek and run a check at each read.
class MemoryStream final : public clientruntime::Stream {
public:
    explicit MemoryStream(Data bytes, bool seekable = true, bool lengthKnown = true)
        : bytes_(std::move(bytes)), seekable_(seekable), lengthKnown_(lengthKnown) {}

    std::int64_t position() const override { return static_cast<std::int64_t>(offset_); }
    std::optional<std::int64_t> length() const override {
        return lengthKnown_ ? std::optional<std::int64_t>(static_cast<std::int64_t>(bytes_.size())) : std::nullopt;
    }
    bool isEmpty() const override { return offset_ == bytes_.size(); }
    bool isSeekable() const override { return seekable_; }
    std::optional<Data> read(std::size_t upToCount) override {
        if (failAt && offset_ >= *failAt) {
            throw ClientError::unknownError("the disk went away");
        }
        if (offset_ == bytes_.size()) {
            return std::nullopt;
        }
        std::size_t n = std::min(upToCount, bytes_.size() - offset_);
        Data piece(
            bytes_.begin() + static_cast<std::ptrdiff_t>(offset_),
            bytes_.begin() + static_cast<std::ptrdiff_t>(offset_ + n));
        offset_ += n;
        return piece;
    }
    platform::async::Task<std::optional<Data>> readAsync(std::size_t upToCount) override {
        EXPECT_EQ(inFlight.fetch_add(1), 0) << "two reads at once";
        largestAsk = std::max(largestAsk.load(), upToCount);
        ++reads;
        if (onRead) {
            onRead();
        }
        co_await platform::async::resumeOn(platform::async::ThreadPool::shared());
        std::optional<Data> piece;
        std::exception_ptr failure;
        try {
            piece = read(upToCount);
        } catch (...) {
            failure = std::current_exception();
        }
        inFlight.fetch_sub(1);
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return piece;
    }
    std::optional<Data> readToEnd() override { return read(bytes_.size()); }
    platform::async::Task<std::optional<Data>> readToEndAsync() override { co_return read(bytes_.size()); }
    void seek(std::int64_t toOffset) override {
        if (!seekable_) {
            Stream::seek(toOffset);
        }
        offset_ = static_cast<std::size_t>(toOffset);
    }
    void write(const Data &) override {}
    void close() override {}
    void closeWithError(std::exception_ptr) override {}

    std::optional<std::size_t> failAt;
    std::function<void()> onRead;
    std::atomic<std::size_t> largestAsk{0};
    std::atomic<int> reads{0};
    std::atomic<int> inFlight{0};

private:
    Data bytes_;
    bool seekable_;
    bool lengthKnown_;
    std::size_t offset_ = 0;
};

// Pulls a session body to its end as the URL session does: pieces of at most |piece| bytes, waiting for the
// wake-up after notYet (at most 20 s).
class Puller {
public:
    struct Outcome {
        Data bytes;
        platform::net::UrlBodyProvider::Status last = platform::net::UrlBodyProvider::Status::notYet;
    };

    explicit Puller(std::shared_ptr<platform::net::UrlBodyProvider> body) : body_(std::move(body)) {
        body_->setWakeup([state = state_] {
            std::lock_guard lock(state->mutex);
            state->woken = true;
            state->changed.notify_all();
        });
    }

    // Until the end, an error, |stopAfter| bytes or a wait that was never woken.
    Outcome pull(std::size_t piece = 65536, std::size_t stopAfter = SIZE_MAX) {
        using Status = platform::net::UrlBodyProvider::Status;
        Outcome outcome;
        Data buffer(piece);
        while (outcome.bytes.size() < stopAfter) {
            auto pulled = body_->pull(std::span(buffer.data(), std::min(piece, stopAfter - outcome.bytes.size())));
            outcome.last = pulled.status;
            if (pulled.status == Status::bytes) {
                outcome.bytes.insert(outcome.bytes.end(), buffer.begin(), buffer.begin() + pulled.count);
                continue;
            }
            if (pulled.status != Status::notYet) {
                break;
            }
            std::unique_lock lock(state_->mutex);
            if (!state_->changed.wait_for(lock, std::chrono::seconds(20), [&] { return state_->woken; })) {
                ADD_FAILURE() << "the body never woke its reader";
                break;
            }
            state_->woken = false;
        }
        return outcome;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool woken = false;
    };
    std::shared_ptr<platform::net::UrlBodyProvider> body_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Every record of platform::logging while it lives.
class RecordedLog {
public:
    RecordedLog() {
        platform::logging::LoggingSystem::resetForTesting();
        platform::logging::LoggingSystem::bootstrap([handler = handler_](const std::string &) { return handler; });
    }
    ~RecordedLog() { platform::logging::LoggingSystem::resetForTesting(); }
    RecordedLog(const RecordedLog &) = delete;
    RecordedLog &operator=(const RecordedLog &) = delete;

    [[nodiscard]] std::vector<std::string> lines() const { return handler_->lines(); }
    [[nodiscard]] bool has(const std::string &line) const {
        auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

private:
    std::shared_ptr<::testsupport::RecordingHandler> handler_ =
        std::make_shared<::testsupport::RecordingHandler>(platform::logging::Level::trace);
};

} // namespace testsupport
