#include "sdkruntime/Sha256TreeHashMiddleware.h"

#include "runtimekit/Checksums.h"
#include "runtimekit/Hash.h"

#include "platform/async/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace sdkruntime {

namespace {

constexpr std::size_t kPieceSize = 1'048'576;

// The linear SHA-256 of the bytes, made once by whichever thread claims it first; the others wait for it. The bytes
// outlive it: the one that offered it waits before it returns.
class LinearHash {
public:
    explicit LinearHash(std::span<const std::uint8_t> data) : data_(data) {}

    void run() {
        if (claimed_.exchange(true, std::memory_order_acq_rel)) {
            return;
        }
        std::vector<std::uint8_t> digest;
        std::exception_ptr failure;
        try {
            digest = runtimekit::computeSHA256(data_, 0);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        digest_ = std::move(digest);
        failure_ = failure;
        done_ = true;
        finished_.notify_all();
    }

    void waitQuietly() {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] { return done_; });
    }

    std::vector<std::uint8_t> wait() {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] { return done_; });
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        return std::move(digest_);
    }

private:
    std::span<const std::uint8_t> data_;
    std::atomic<bool> claimed_{false};
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::vector<std::uint8_t> digest_;
    std::exception_ptr failure_;
};

} // namespace

std::optional<std::string> computeTreeHash(const std::vector<std::vector<std::uint8_t>> &hashes) {
    if (hashes.empty()) {
        return std::nullopt;
    }
    std::vector<std::vector<std::uint8_t>> level = hashes;
    std::vector<std::uint8_t> pair;
    while (level.size() > 1) {
        std::vector<std::vector<std::uint8_t>> next;
        next.reserve((level.size() + 1) / 2);
        for (std::size_t i = 0; i < level.size(); i += 2) {
            if (i + 1 == level.size()) {
                next.push_back(std::move(level[i]));
                continue;
            }
            pair.assign(level[i].begin(), level[i].end());
            pair.insert(pair.end(), level[i + 1].begin(), level[i + 1].end());
            next.push_back(runtimekit::computeSHA256(pair, 0));
        }
        level = std::move(next);
    }
    return runtimekit::encodeToHexString(level.front());
}

std::pair<std::optional<std::string>, std::optional<std::string>> computeHashes(std::span<const std::uint8_t> data) {
    if (data.empty()) {
        return {std::nullopt, std::nullopt};
    }
    // The linear hash and the pieces' hashes are two passes over the bytes; above one piece the linear one is
    // offered to the pool while this thread hashes the pieces, and taken back here if no worker has started it.
    auto linear = std::make_shared<LinearHash>(data);
    if (data.size() > kPieceSize) {
        platform::async::ThreadPool::shared().post([linear] { linear->run(); });
    }
    std::vector<std::vector<std::uint8_t>> pieces;
    pieces.reserve((data.size() + kPieceSize - 1) / kPieceSize);
    try {
        for (std::size_t at = 0; at < data.size(); at += kPieceSize) {
            pieces.push_back(runtimekit::computeSHA256(data.subspan(at, std::min(kPieceSize, data.size() - at)), 0));
        }
    } catch (...) {
        // Not before a worker that took the linear hash has let go of the bytes.
        linear->run();
        linear->waitQuietly();
        throw;
    }
    linear->run();
    return {runtimekit::encodeToHexString(linear->wait()), computeTreeHash(pieces)};
}

platform::async::Task<void>
addTreeHash(clientruntime::HTTPRequestBuilder &builder, clientruntime::Context &attributes) {
    const std::shared_ptr<clientruntime::Stream> stream = builder.body().stream();
    if (!stream) {
        co_return;
    }
    const std::int64_t position = stream->position();
    const bool seekable = stream->isSeekable();
    platform::async::Task<std::optional<clientruntime::Data>> reading = stream->readToEndAsync();
    std::optional<clientruntime::Data> bytes = co_await std::move(reading);
    // The bytes hashed are the ones the request keeps: the new body's own, moved there rather than copied.
    const clientruntime::Data *hashed = bytes ? &*bytes : nullptr;
    if (seekable) {
        stream->seek(position);
    } else {
        builder.withBody(clientruntime::ByteStream::data(std::move(bytes)));
        hashed = builder.body().data();
    }
    if (hashed == nullptr || hashed->empty()) {
        co_return;
    }
    const auto [linear, tree] = computeHashes(*hashed);
    if (linear && tree) {
        builder.withHeader("X-Kexo-Sha256-Tree-Hash", *tree);
        attributes.set(contentSha256Key, *linear);
    }
}

} // namespace sdkruntime
