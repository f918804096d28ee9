#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace clientruntime {

// When checksums are computed on requests and validated on responses: "when_required" or "when_supported".
enum class TazuChecksumCalculationMode { whenRequired, whenSupported };

[[nodiscard]] std::string rawValue(TazuChecksumCalculationMode mode);
// The case of exactly this raw value; none otherwise.
[[nodiscard]] std::optional<TazuChecksumCalculationMode> checksumCalculationModeFromRawValue(std::string_view text);
// The same after lower-casing |text|: the parser of settings from the environment and the shared files.
[[nodiscard]] std::optional<TazuChecksumCalculationMode>
checksumCalculationModeFromCaseInsensitiveRawValue(std::string_view text);

} // namespace clientruntime
