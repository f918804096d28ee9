#pragma once

namespace clientruntime {

// The role of a span in a trace; the client runtime opens only internal ones.
enum class SpanKind { internal, client, server, producer, consumer };

} // namespace clientruntime
