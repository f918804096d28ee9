#include "clientruntime/FloatingSourceDocument.h"

#include "DocumentText.h"

#include "clientruntime/DocumentError.h"

#include <cmath>
#include <limits>

namespace clientruntime {

namespace {

// 2^63: the 64-bit range is -2^63 <= v < 2^63.
constexpr double kTwoTo63 = 9223372036854775808.0;

DocumentError overflow(const FloatingSourceDocument &document, double value, std::string_view to) {
    const ShapeType type = document.type();
    return DocumentError::numberOverflow(
        std::string(detail::kindWord(type)) + detail::floatingText(value, type == ShapeType::float_) + " overflows " +
        std::string(to));
}

// |value| when it is whole and greater than |below| and less than |above| (NaN never is).
bool wholeWithin(double value, double below, double above) {
    return value > below && value < above && std::trunc(value) == value;
}

} // namespace

std::int8_t FloatingSourceDocument::asByte() const {
    if (!wholeWithin(value_, -129.0, 128.0)) {
        throw overflow(*this, value_, "byte");
    }
    return static_cast<std::int8_t>(value_);
}

std::int16_t FloatingSourceDocument::asShort() const {
    if (!wholeWithin(value_, -32769.0, 32768.0)) {
        throw overflow(*this, value_, "short");
    }
    return static_cast<std::int16_t>(value_);
}

std::int64_t FloatingSourceDocument::asInteger() const {
    if (!(value_ >= -kTwoTo63 && value_ < kTwoTo63 && std::trunc(value_) == value_)) {
        throw overflow(*this, value_, "int");
    }
    return static_cast<std::int64_t>(value_);
}

std::int64_t FloatingSourceDocument::asLong() const {
    if (!(value_ >= -kTwoTo63 && value_ < kTwoTo63 && std::trunc(value_) == value_)) {
        throw overflow(*this, value_, "long");
    }
    return static_cast<std::int64_t>(value_);
}

float FloatingSourceDocument::asFloat() const {
    if (std::isinf(value_)) {
        return static_cast<float>(value_);
    }
    // Beyond the float range the conversion itself would be undefined; such a value is no float anyway.
    if (!(std::fabs(value_) <= std::numeric_limits<float>::max())) {
        throw overflow(*this, value_, "float");
    }
    const auto single = static_cast<float>(value_);
    if (static_cast<double>(single) != value_) {
        throw overflow(*this, value_, "float");
    }
    return single;
}

std::int64_t FloatingSourceDocument::asBigInteger() const {
    // A fraction is cut toward zero; beyond the 64-bit range, and for NaN, there is no value.
    if (!(value_ >= -kTwoTo63 && value_ < kTwoTo63)) {
        throw overflow(*this, value_, "BigInteger");
    }
    return static_cast<std::int64_t>(value_);
}

std::string FloatingSourceDocument::description() const {
    return std::string(detail::documentName(type())) +
           "(value: " + detail::floatingText(value_, type() == ShapeType::float_) + ")";
}

} // namespace clientruntime
