/*
 * Serves the reader's framed chunks as bytes through a single replaceable buffer. A read first
 * takes what is buffered; if that is nothing, it pulls the next chunk, swaps in a new buffer and
 * reads from that. The asynchronous reads go through the coordinator, so only one of them drives
 * the reader at a time.
 */
#include "clientruntime/ChunkedStream.h"

#include "platform/async/SyncWait.h"

#include <limits>

namespace clientruntime {

// inputStream_ is declared before chunkedReader_, so it copies the pointer before the move empties
// the parameter.
ChunkedStream::ChunkedStream(
    std::shared_ptr<Stream> inputStream,
    runtimekit::SigningConfig signingConfig,
    std::string previousSignature,
    Headers trailingHeaders,
    std::optional<std::string> checksumString)
    : inputStream_(inputStream), chunkedReader_(std::make_shared<ChunkedReader>(
                                     std::move(inputStream),
                                     std::move(signingConfig),
                                     std::move(previousSignature),
                                     std::move(trailingHeaders),
                                     std::move(checksumString))),
      outputStream_(std::make_shared<BufferedStream>()) {}

// The returned pointer keeps the buffer alive for its user even when pullChunk() swaps in another.
std::shared_ptr<BufferedStream> ChunkedStream::output() const {
    std::lock_guard lock(outputLock_);
    return outputStream_;
}

std::optional<Data> ChunkedStream::read(std::size_t upToCount) {
    return output()->read(upToCount);
}

platform::async::Task<void> ChunkedStream::pullChunk() {
    const std::shared_ptr<BufferedStream> current = output();
    if (current->isClosed() || current->bufferCount() > 0) {
        co_return;
    }
    // The buffer is open and drained, so one made around the chunk is the same as the chunk written into it.
    const bool more = co_await chunkedReader_->processNextChunk();
    std::shared_ptr<BufferedStream> next;
    // An empty body marks the end even when |more| is true, as the unsigned path never reports
    // false by itself.
    if (more && !chunkedReader_->currentChunkBody().empty()) {
        next = std::make_shared<BufferedStream>(chunkedReader_->takeCurrentChunk());
    } else {
        // Made already closed, so later pulls return early and the final chunk is built once.
        next = std::make_shared<BufferedStream>(co_await chunkedReader_->getFinalChunk(), true);
    }
    std::lock_guard lock(outputLock_);
    outputStream_ = std::move(next);
}

platform::async::Task<std::optional<Data>> ChunkedStream::coordinatedRead(std::size_t upToCount) {
    std::optional<Data> buffered = output()->read(upToCount);
    // None is the end of the body; only an empty result, from an open and drained buffer, leads to
    // a pull.
    if (!buffered || !buffered->empty()) {
        co_return buffered;
    }
    co_await pullChunk();
    co_return co_await output()->readAsync(upToCount);
}

platform::async::Task<std::optional<Data>> ChunkedStream::readAsync(std::size_t upToCount) {
    // The stream outlives the read: a caller may drop its reference while a coordinated read waits its turn.
    const std::shared_ptr<ChunkedStream> self = shared_from_this();
    std::optional<Data> result = co_await readCoordinator_.coordinate(coordinatedRead(upToCount));
    co_return result;
}

platform::async::Task<std::optional<Data>> ChunkedStream::readToEndAsync() {
    std::optional<Data> all;
    for (;;) {
        // Each piece takes its own turn, so another read started meanwhile can take bytes in
        // between.
        std::optional<Data> piece = co_await readAsync(std::numeric_limits<std::size_t>::max());
        if (!piece) {
            break;
        }
        if (!all) {
            all.emplace();
        }
        all->insert(all->end(), piece->begin(), piece->end());
    }
    co_return all;
}

std::optional<Data> ChunkedStream::readToEnd() {
    return platform::async::syncWait(readToEndAsync());
}

} // namespace clientruntime
