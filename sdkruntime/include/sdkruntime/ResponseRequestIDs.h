#pragma once

#include "clientruntime/HTTPResponse.h"

#include <optional>
#include <string>

namespace sdkruntime {

// The request ids a response carries: "x-kexo-request-id" and "x-kexo-id-2" (several values joined with ",").
[[nodiscard]] std::optional<std::string> requestID(const clientruntime::HTTPResponse &response);
[[nodiscard]] std::optional<std::string> requestID2(const clientruntime::HTTPResponse &response);

} // namespace sdkruntime
