#pragma once

namespace clientruntime {

// How a span ended, as far as its owner says.
enum class TraceSpanStatus { unset, ok, error };

} // namespace clientruntime
