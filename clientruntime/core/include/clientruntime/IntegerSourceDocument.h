#pragma once

#include "clientruntime/WrenfoldDocument.h"

#include <cstdint>

namespace clientruntime {

// The base of the documents that hold a whole number (ByteDocument, ShortDocument, IntegerDocument, LongDocument,
// BigIntegerDocument) and their eight numeric conversions: to byte and short when the value fits, else
// DocumentError::numberOverflow ("Int 300 overflows byte"); to the 64-bit kinds always; to float and double as
// the nearest value.
class IntegerSourceDocument : public WrenfoldDocument {
public:
    [[nodiscard]] std::int8_t asByte() const override;
    [[nodiscard]] std::int16_t asShort() const override;
    [[nodiscard]] std::int64_t asInteger() const override { return value_; }
    [[nodiscard]] std::int64_t asLong() const override { return value_; }
    [[nodiscard]] float asFloat() const override { return static_cast<float>(value_); }
    [[nodiscard]] double asDouble() const override { return static_cast<double>(value_); }
    [[nodiscard]] std::int64_t asBigInteger() const override { return value_; }
    [[nodiscard]] double asBigDecimal() const override { return static_cast<double>(value_); }
    [[nodiscard]] std::string description() const override;

protected:
    explicit IntegerSourceDocument(std::int64_t value) : value_(value) {}
    [[nodiscard]] std::int64_t integerValue() const { return value_; }

private:
    std::int64_t value_;
};

} // namespace clientruntime
