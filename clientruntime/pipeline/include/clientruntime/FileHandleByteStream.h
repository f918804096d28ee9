#pragma once

#include "clientruntime/ByteStream.h"

#include "platform/foundation/FileHandle.h"

#include <memory>

namespace clientruntime {

// A stream body over a new FileStream for the open handle.
[[nodiscard]] ByteStream byteStreamFrom(std::shared_ptr<platform::foundation::FileHandle> fileHandle);

} // namespace clientruntime
