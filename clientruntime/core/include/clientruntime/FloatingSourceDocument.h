#pragma once

#include "clientruntime/WrenfoldDocument.h"

namespace clientruntime {

// The base of the documents that hold a floating number (FloatDocument, DoubleDocument, BigDecimalDocument) and
// their eight numeric conversions: to byte, short, int and long only a whole value in range, to float only a value
// that a float holds exactly, else DocumentError::numberOverflow ("Double 127.5 overflows byte"; NaN never
// converts); to BigInteger the value cut toward zero when it lies in the 64-bit range; to double as it is.
class FloatingSourceDocument : public WrenfoldDocument {
public:
    [[nodiscard]] std::int8_t asByte() const override;
    [[nodiscard]] std::int16_t asShort() const override;
    [[nodiscard]] std::int64_t asInteger() const override;
    [[nodiscard]] std::int64_t asLong() const override;
    [[nodiscard]] float asFloat() const override;
    [[nodiscard]] double asDouble() const override { return value_; }
    [[nodiscard]] std::int64_t asBigInteger() const override;
    [[nodiscard]] double asBigDecimal() const override { return value_; }
    [[nodiscard]] std::string description() const override;

protected:
    explicit FloatingSourceDocument(double value) : value_(value) {}
    [[nodiscard]] double floatingValue() const { return value_; }

private:
    double value_;
};

} // namespace clientruntime
