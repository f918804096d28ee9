#pragma once

#include "platform/logging/BackendLevel.h"
#include "platform/logging/MetadataValue.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace platform::logging {

// A record inside the back end. The date and the thread are taken on the caller's thread when the back-end
// logger receives it.
struct BackendRecord {
    BackendLevel level = BackendLevel::info;
    std::string message;
    std::string function;
    std::string file;
    std::int64_t line = 0;
    Metadata userInfo;
    std::string loggerIdentifier;
    std::string thread;
    std::chrono::system_clock::time_point date;
};

} // namespace platform::logging
