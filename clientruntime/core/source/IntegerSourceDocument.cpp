/*
 * Reads a stored integer as a byte or a short and writes its description. The value is checked
 * against the target's range before it is narrowed, so one that does not fit raises an overflow
 * error instead of losing its high bits.
 */
#include "clientruntime/IntegerSourceDocument.h"

#include "DocumentText.h"

#include "clientruntime/DocumentError.h"

#include <limits>

namespace clientruntime {

namespace {

template <typename Narrow> Narrow narrowed(const IntegerSourceDocument &document, std::int64_t value, const char *to) {
    // Both limits belong to the range: for a byte 127 passes, while 128 in an integer document
    // throws "Int 128 overflows byte".
    if (value < std::numeric_limits<Narrow>::min() || value > std::numeric_limits<Narrow>::max()) {
        throw DocumentError::numberOverflow(
            std::string(detail::kindWord(document.type())) + std::to_string(value) + " overflows " + to);
    }
    return static_cast<Narrow>(value);
}

} // namespace

std::int8_t IntegerSourceDocument::asByte() const {
    return narrowed<std::int8_t>(*this, value_, "byte");
}

std::int16_t IntegerSourceDocument::asShort() const {
    return narrowed<std::int16_t>(*this, value_, "short");
}

std::string IntegerSourceDocument::description() const {
    return std::string(detail::documentName(type())) + "(value: " + std::to_string(value_) + ")";
}

} // namespace clientruntime
