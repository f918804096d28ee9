#pragma once

#include "clientruntime/ByteStream.h"
#include "clientruntime/ChecksumAlgorithm.h"
#include "clientruntime/Stream.h"

#include <memory>
#include <string>

namespace clientruntime {

// A stream body that checks |expectedChecksum| (the algorithm's base64 rendering) as it is read: a
// ValidatingBufferedStream over |stream| when it is a BufferedStream, else |stream| itself, unchecked.
[[nodiscard]] ByteStream getChecksumValidatingBody(
    std::shared_ptr<Stream> stream, std::string expectedChecksum, ChecksumAlgorithm checksumAlgorithm);

} // namespace clientruntime
