#pragma once

#include "clientruntime/AttributeKey.h"
#include "clientruntime/ChecksumAlgorithm.h"
#include "clientruntime/Context.h"
#include "clientruntime/ContextBuilder.h"
#include "clientruntime/TazuChecksumCalculationMode.h"

#include <optional>
#include <string>

namespace clientruntime {

// The checksum facts of an operation, read and written through its Context.
struct ChecksumContextKeys {
    static inline const AttributeKey<ChecksumAlgorithm> checksum{"checksumKey"};
    static inline const AttributeKey<TazuChecksumCalculationMode> requestChecksumCalculation{
        "requestChecksumCalculation"};
    static inline const AttributeKey<TazuChecksumCalculationMode> responseChecksumValidation{
        "responseChecksumValidation"};
};

// "checksumKey": the algorithm the operation uses; writing none removes it.
[[nodiscard]] std::optional<ChecksumAlgorithm> checksum(const Context &context);
void setChecksum(Context &context, std::optional<ChecksumAlgorithm> value);
// The stored algorithm's wire name.
[[nodiscard]] std::optional<std::string> checksumString(const Context &context);

// The two settings; whenSupported when never stored.
[[nodiscard]] TazuChecksumCalculationMode requestChecksumCalculation(const Context &context);
void setRequestChecksumCalculation(Context &context, TazuChecksumCalculationMode value);
[[nodiscard]] TazuChecksumCalculationMode responseChecksumValidation(const Context &context);
void setResponseChecksumValidation(Context &context, TazuChecksumCalculationMode value);

// The builder steps every generated operation calls: they store the setting and answer |builder|.
ContextBuilder &withRequestChecksumCalculation(ContextBuilder &builder, TazuChecksumCalculationMode value);
ContextBuilder &withResponseChecksumValidation(ContextBuilder &builder, TazuChecksumCalculationMode value);

} // namespace clientruntime
