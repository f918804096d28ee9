/*
 * Converts the checksum calculation modes to and from their setting text; parsing compares against
 * rawValue(), so the spellings stand in one place.
 */
#include "clientruntime/TazuChecksumCalculationMode.h"

#include "platform/foundation/Text.h"

namespace clientruntime {

std::string rawValue(TazuChecksumCalculationMode mode) {
    return mode == TazuChecksumCalculationMode::whenRequired ? "when_required" : "when_supported";
}

std::optional<TazuChecksumCalculationMode> checksumCalculationModeFromRawValue(std::string_view text) {
    for (auto mode : {TazuChecksumCalculationMode::whenRequired, TazuChecksumCalculationMode::whenSupported}) {
        if (rawValue(mode) == text) {
            return mode;
        }
    }
    return std::nullopt;
}

// Lowering the input alone is enough, as both raw values are lower case: "When_Required" matches,
// "when-required" does not.
std::optional<TazuChecksumCalculationMode> checksumCalculationModeFromCaseInsensitiveRawValue(std::string_view text) {
    return checksumCalculationModeFromRawValue(platform::foundation::lowercased(text));
}

} // namespace clientruntime
