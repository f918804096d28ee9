#include "clientruntime/ChunkedStream.h"

#include "platform/async/SyncWait.h"

#include <limits>

namespace clientruntime {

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

std::optional<Data> ChunkedStream::read(std::size_t upToCount) {
    return outputStream_->read(upToCount);
}

platform::async::Task<void> ChunkedStream::pullChunk() {
    if (outputStream_->isClosed() || outputStream_->bufferCount() > 0) {
        co_return;
    }
    const bool more = co_await chunkedReader_->processNextChunk();
    if (more && !chunkedReader_->getCurrentChunkBody().empty()) {
        outputStream_->write(chunkedReader_->getCurrentChunk());
        co_return;
    }
    Data finalChunk = co_await chunkedReader_->getFinalChunk();
    outputStream_->write(finalChunk);
    outputStream_->close();
}

platform::async::Task<std::optional<Data>> ChunkedStream::coordinatedRead(std::size_t upToCount) {
    std::optional<Data> buffered = outputStream_->read(upToCount);
    if (!buffered || !buffered->empty()) {
        co_return buffered;
    }
    co_await pullChunk();
    co_return co_await outputStream_->readAsync(upToCount);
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
