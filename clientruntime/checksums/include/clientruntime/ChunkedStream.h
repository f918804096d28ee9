#pragma once

#include "clientruntime/BufferedStream.h"
#include "clientruntime/ChunkedBody.h"
#include "clientruntime/ChunkedReader.h"
#include "clientruntime/ReadCoordinator.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace clientruntime {

// A stream body in the "tazu-chunked" encoding: its reader's framed chunks presented as a byte stream. Either an
// HTTP engine drives chunkSource() or readers read the stream, never both. Reads run one at a time in the order
// they were started; at most one framed chunk is buffered, and a new one is read from the input only once it has
// been read out. Position, length and emptiness are the input's (the decoded body); not seekable. Held by
// std::shared_ptr.
class ChunkedStream final : public ChunkedBody, public std::enable_shared_from_this<ChunkedStream> {
public:
    // Throws the reader's UnknownChecksumError.
    ChunkedStream(
        std::shared_ptr<Stream> inputStream,
        runtimekit::SigningConfig signingConfig,
        std::string previousSignature,
        Headers trailingHeaders,
        std::optional<std::string> checksumString = std::nullopt);

    [[nodiscard]] std::shared_ptr<ChunkSource> chunkSource() override { return chunkedReader_; }
    [[nodiscard]] const std::shared_ptr<ChunkedReader> &chunkedReader() const { return chunkedReader_; }
    void setChunkedReader(std::shared_ptr<ChunkedReader> reader) { chunkedReader_ = std::move(reader); }

    [[nodiscard]] std::int64_t position() const override { return inputStream_->position(); }
    [[nodiscard]] std::optional<std::int64_t> length() const override { return inputStream_->length(); }
    [[nodiscard]] bool isEmpty() const override { return inputStream_->isEmpty(); }
    [[nodiscard]] bool isSeekable() const override { return false; }

    // What is buffered now (empty bytes while nothing is), without reading a chunk.
    std::optional<Data> read(std::size_t upToCount) override;
    // At most |upToCount| bytes of the encoded body, at most what one chunk holds; none at its end.
    platform::async::Task<std::optional<Data>> readAsync(std::size_t upToCount) override;
    // The rest of the encoded body, driving the reader as readAsync() does (readToEnd() waits on this thread).
    std::optional<Data> readToEnd() override;
    platform::async::Task<std::optional<Data>> readToEndAsync() override;

    // Passed to the input.
    void write(const Data &contentsOf) override { inputStream_->write(contentsOf); }
    void close() override { inputStream_->close(); }
    void closeWithError(std::exception_ptr error) override { inputStream_->closeWithError(std::move(error)); }

private:
    // Puts the next framed chunk (or the final one, closing the buffer) into the buffer once it is drained.
    platform::async::Task<void> pullChunk();
    platform::async::Task<std::optional<Data>> coordinatedRead(std::size_t upToCount);

    // The output buffer, held under the lock: each pull, which finds it empty, replaces it with one made around the
    // framed chunk, so the chunk is handed over rather than copied in.
    [[nodiscard]] std::shared_ptr<BufferedStream> output() const;

    std::shared_ptr<Stream> inputStream_;
    std::shared_ptr<ChunkedReader> chunkedReader_;
    mutable std::mutex outputLock_;
    std::shared_ptr<BufferedStream> outputStream_;
    ReadCoordinator readCoordinator_;
};

} // namespace clientruntime
