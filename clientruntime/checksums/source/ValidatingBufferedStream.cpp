/*
 * Passes the reads of an inner stream through while feeding each piece to a running checksum, and
 * throws if the digest at the end of the body differs from the expected base64 text. Every read
 * method hands its result to checked(), which updates first and compares second, so the last piece
 * is part of the digest. On a mismatch that last piece is lost to the throw, but earlier ones have
 * already gone to the caller.
 */
#include "clientruntime/ValidatingBufferedStream.h"

#include "clientruntime/ChecksumMismatchException.h"

namespace clientruntime {

ValidatingBufferedStream::ValidatingBufferedStream(
    std::shared_ptr<BufferedStream> stream, std::string expectedChecksum, ChecksumAlgorithm checksumAlgorithm)
    : stream_(std::move(stream)), checksumAlgorithm_(checksumAlgorithm), checksum_(checksumAlgorithm.createChecksum()),
      expectedChecksum_(std::move(expectedChecksum)) {}

std::optional<Data> ValidatingBufferedStream::checked(std::optional<Data> bytes) {
    if (bytes) {
        checksum_->update(*bytes);
    }
    // Compared once, by the read that reaches the end of a body of known length; a body that never gave a byte
    // (an empty one) is not compared.
    const std::optional<std::int64_t> length = stream_->length();
    if (compared_ || !length || stream_->position() != *length || stream_->position() == 0) {
        return bytes;
    }
    // Set before the throw, so a read after a mismatch neither digests again nor throws a second
    // time.
    compared_ = true;
    const std::string computed = checksum_->digest().toBase64String();
    if (computed != expectedChecksum_) {
        throw ChecksumMismatchException::message(
            "Checksum mismatch. Expected " + expectedChecksum_ + " but was " + computed);
    }
    return bytes;
}

std::optional<Data> ValidatingBufferedStream::read(std::size_t upToCount) {
    return checked(stream_->read(upToCount));
}

platform::async::Task<std::optional<Data>> ValidatingBufferedStream::readAsync(std::size_t upToCount) {
    co_return checked(co_await stream_->readAsync(upToCount));
}

std::optional<Data> ValidatingBufferedStream::readToEnd() {
    return checked(stream_->readToEnd());
}

platform::async::Task<std::optional<Data>> ValidatingBufferedStream::readToEndAsync() {
    co_return checked(co_await stream_->readToEndAsync());
}

} // namespace clientruntime
