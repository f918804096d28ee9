/*
 * Wraps a buffered stream in a ValidatingBufferedStream that receives the expected checksum and
 * its algorithm. Any other kind of stream is passed on as it is, with no checksum attached.
 */
#include "clientruntime/ChecksumValidatingBody.h"

#include "clientruntime/BufferedStream.h"
#include "clientruntime/ValidatingBufferedStream.h"

namespace clientruntime {

ByteStream getChecksumValidatingBody(
    std::shared_ptr<Stream> stream, std::string expectedChecksum, ChecksumAlgorithm checksumAlgorithm) {
    if (auto buffered = std::dynamic_pointer_cast<BufferedStream>(stream)) {
        return ByteStream::stream(std::make_shared<ValidatingBufferedStream>(
            std::move(buffered), std::move(expectedChecksum), checksumAlgorithm));
    }
    return ByteStream::stream(std::move(stream));
}

} // namespace clientruntime
