#pragma once

#include "clientruntime/ByteStream.h"

#include <concepts>

namespace clientruntime {

// A transport response as the generic orchestrator sees it, held by std::shared_ptr: its body.
template <typename Response>
concept ResponseMessage = requires(const Response &response) {
    { response.body() } -> std::convertible_to<ByteStream>;
};

} // namespace clientruntime
