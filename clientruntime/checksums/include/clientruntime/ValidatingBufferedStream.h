#pragma once

#include "clientruntime/BufferedStream.h"
#include "clientruntime/Checksum.h"
#include "clientruntime/ChecksumAlgorithm.h"

#include <memory>
#include <string>

namespace clientruntime {

// A response body checked against the checksum the service sent (its base64 rendering): every read feeds the
// checksum, and the read that reaches the end of a body of known length compares it, failing with
// ChecksumMismatchException "Checksum mismatch. Expected <expected> but was <computed>" (the bytes of that read
// are not returned). Reads of a body whose length is not known are not compared. Position, length, emptiness and
// writes are the buffer's. Held by std::shared_ptr; one reader at a time.
class ValidatingBufferedStream final : public Stream {
public:
    ValidatingBufferedStream(
        std::shared_ptr<BufferedStream> stream, std::string expectedChecksum, ChecksumAlgorithm checksumAlgorithm);

    [[nodiscard]] std::int64_t position() const override { return stream_->position(); }
    [[nodiscard]] std::optional<std::int64_t> length() const override { return stream_->length(); }
    [[nodiscard]] bool isEmpty() const override { return stream_->isEmpty(); }
    [[nodiscard]] bool isSeekable() const override { return stream_->isSeekable(); }

    std::optional<Data> read(std::size_t upToCount) override;
    platform::async::Task<std::optional<Data>> readAsync(std::size_t upToCount) override;
    std::optional<Data> readToEnd() override;
    platform::async::Task<std::optional<Data>> readToEndAsync() override;

    void write(const Data &contentsOf) override { stream_->write(contentsOf); }
    void close() override { stream_->close(); }
    void closeWithError(std::exception_ptr error) override { stream_->closeWithError(std::move(error)); }

    [[nodiscard]] ChecksumAlgorithm checksumAlgorithm() const { return checksumAlgorithm_; }
    [[nodiscard]] const std::string &expectedChecksum() const { return expectedChecksum_; }

private:
    // Feeds |bytes| and, when the body has been read to its known end, compares.
    std::optional<Data> checked(std::optional<Data> bytes);

    std::shared_ptr<BufferedStream> stream_;
    ChecksumAlgorithm checksumAlgorithm_;
    std::shared_ptr<Checksum> checksum_;
    std::string expectedChecksum_;
    bool compared_ = false;
};

} // namespace clientruntime
