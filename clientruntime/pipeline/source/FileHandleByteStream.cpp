/*
 * Wraps a shared file handle in a FileStream and hands that out as a ByteStream.
 */
#include "clientruntime/FileHandleByteStream.h"

#include "clientruntime/FileStream.h"

namespace clientruntime {

ByteStream byteStreamFrom(std::shared_ptr<platform::foundation::FileHandle> fileHandle) {
    return ByteStream::stream(std::make_shared<FileStream>(std::move(fileHandle)));
}

} // namespace clientruntime
