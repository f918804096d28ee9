#pragma once

#include "clientruntime/Instant.h"

#include <optional>

namespace clientruntime {

// The instant |seconds| after 1970 when the timestamp formatter would read that number: finite and within the
// years 0001 to 9999; none otherwise. For the formats whose numbers are instants (JSON, CBOR).
[[nodiscard]] std::optional<Instant> instantOfEpochSeconds(double seconds);

} // namespace clientruntime
