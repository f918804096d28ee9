#pragma once

#include "clientruntime/ByteStream.h"

#include <optional>

namespace sdkruntime {

// |bytes| in the shape of |body|: a data body becomes data(bytes), a stream body a closed in-memory BufferedStream
// holding them, no body stays no body. Without bytes, |body| itself.
[[nodiscard]] clientruntime::ByteStream
copy(const clientruntime::ByteStream &body, std::optional<clientruntime::Data> bytes);

} // namespace sdkruntime
