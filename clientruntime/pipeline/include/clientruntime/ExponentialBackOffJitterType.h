#pragma once

namespace clientruntime {

// The jitter of an exponential back-off. Kept in its options; the back-off itself always draws uniformly.
enum class ExponentialBackOffJitterType { default_, none, full, decorrelated };

} // namespace clientruntime
