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
// The pool's workers offered the pieces.
constexpr std::size_t kHelpers = 2;

// The SHA-256 of each piece of the bytes, the pieces claimed one at a time by whichever thread asks for the next
// (the calling thread and the pool's workers alike). The bytes outlive it: the one that offered it waits for every
// claimed piece before it returns, and a worker that comes later finds nothing left to claim.
class PieceHashes {
public:
    explicit PieceHashes(std::span<const std::uint8_t> data)
        : data_(data), count_((data.size() + kPieceSize - 1) / kPieceSize), digests_(count_) {}

    [[nodiscard]] std::size_t count() const { return count_; }

    // Hashes unclaimed pieces until none is left.
    void work() {
        for (;;) {
            const std::size_t piece = next_.fetch_add(1, std::memory_order_relaxed);
            if (piece >= count_) {
                return;
            }
            std::vector<std::uint8_t> digest;
            std::exception_ptr failure;
            try {
                const std::size_t at = piece * kPieceSize;
                digest = runtimekit::computeSHA256(data_.subspan(at, std::min(kPieceSize, data_.size() - at)), 0);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard lock(mutex_);
            digests_[piece] = std::move(digest);
            if (failure && !failure_) {
                failure_ = failure;
            }
            if (++finished_ == count_) {
                allFinished_.notify_all();
            }
        }
    }

    void waitQuietly() {
        std::unique_lock lock(mutex_);
        allFinished_.wait(lock, [this] { return finished_ == count_; });
    }

    std::vector<std::vector<std::uint8_t>> wait() {
        waitQuietly();
        std::lock_guard lock(mutex_);
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        return std::move(digests_);
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t count_;
    std::atomic<std::size_t> next_{0};
    std::mutex mutex_;
    std::condition_variable allFinished_;
    std::size_t finished_ = 0;
    std::vector<std::vector<std::uint8_t>> digests_;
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
    // The linear hash and the pieces' hashes are two passes over the bytes. The linear one cannot be split, so this
    // thread starts it at once; above one piece the pieces are offered to two of the pool's workers, and this thread
    // hashes whatever piece is left unclaimed when its linear hash is done. Two finish the pieces in about half the
    // linear pass, which leaves room for a late or slowed one; more would only take processor time from the linear
    // pass on a busy machine.
    auto pieces = std::make_shared<PieceHashes>(data);
    if (pieces->count() > 1) {
        platform::async::ThreadPool &pool = platform::async::ThreadPool::shared();
        const std::size_t helpers = std::min({pieces->count() - 1, kHelpers, pool.threadCount()});
        for (std::size_t i = 0; i < helpers; ++i) {
            pool.post([pieces] { pieces->work(); });
        }
    }
    std::vector<std::uint8_t> linear;
    try {
        linear = runtimekit::computeSHA256(data, 0);
    } catch (...) {
        // Not before every worker that claimed a piece has let go of the bytes.
        pieces->work();
        pieces->waitQuietly();
        throw;
    }
    pieces->work();
    return {runtimekit::encodeToHexString(linear), computeTreeHash(pieces->wait())};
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
