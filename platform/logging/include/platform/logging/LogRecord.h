#pragma once

#include "platform/logging/Level.h"
#include "platform/logging/MetadataValue.h"
#include "platform/logging/SourceLocation.h"

#include <string_view>

namespace platform::logging {

// One record as a logger hands it to its handler, on the caller's thread. Everything is borrowed for the
// duration of the call; a handler that keeps any of it copies it.
struct LogRecord {
    Level level = Level::info;
    std::string_view label;
    std::string_view message;
    // The call's own metadata when the call passed some (even an empty map), else null.
    const Metadata *metadata = nullptr;
    std::string_view source;
    SourceLocation location;
};

} // namespace platform::logging
