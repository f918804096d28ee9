#pragma once

#include <cstdint>
#include <vector>

namespace clientruntime {

// A byte buffer: request and response bodies, blobs, stream chunks.
using Data = std::vector<std::uint8_t>;

} // namespace clientruntime
