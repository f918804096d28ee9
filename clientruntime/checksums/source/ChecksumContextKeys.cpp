/*
 * Typed access to the checksum settings kept in a request's Context. The setters and the builder
 * functions store under the same keys that the getters read, so a mode set while building is the
 * one found later. An algorithm that is not set reads as none, while a calculation mode that is
 * not set reads as whenSupported.
 */
#include "clientruntime/ChecksumContextKeys.h"

namespace clientruntime {

std::optional<ChecksumAlgorithm> checksum(const Context &context) {
    return context.get(ChecksumContextKeys::checksum);
}

void setChecksum(Context &context, std::optional<ChecksumAlgorithm> value) {
    context.set(ChecksumContextKeys::checksum, value);
}

// The name comes from toString(), so it is one that ChecksumAlgorithm::from() accepts.
std::optional<std::string> checksumString(const Context &context) {
    std::optional<ChecksumAlgorithm> algorithm = checksum(context);
    return algorithm ? std::optional(algorithm->toString()) : std::nullopt;
}

// The default is applied on reading and not stored, so callers cannot tell an unset mode from
// whenSupported.
TazuChecksumCalculationMode requestChecksumCalculation(const Context &context) {
    return context.get(ChecksumContextKeys::requestChecksumCalculation)
        .value_or(TazuChecksumCalculationMode::whenSupported);
}

void setRequestChecksumCalculation(Context &context, TazuChecksumCalculationMode value) {
    context.set(ChecksumContextKeys::requestChecksumCalculation, value);
}

TazuChecksumCalculationMode responseChecksumValidation(const Context &context) {
    return context.get(ChecksumContextKeys::responseChecksumValidation)
        .value_or(TazuChecksumCalculationMode::whenSupported);
}

void setResponseChecksumValidation(Context &context, TazuChecksumCalculationMode value) {
    context.set(ChecksumContextKeys::responseChecksumValidation, value);
}

ContextBuilder &withRequestChecksumCalculation(ContextBuilder &builder, TazuChecksumCalculationMode value) {
    return builder.with(ChecksumContextKeys::requestChecksumCalculation, value);
}

ContextBuilder &withResponseChecksumValidation(ContextBuilder &builder, TazuChecksumCalculationMode value) {
    return builder.with(ChecksumContextKeys::responseChecksumValidation, value);
}

} // namespace clientruntime
