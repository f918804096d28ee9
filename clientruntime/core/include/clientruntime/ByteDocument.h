#pragma once

#include "clientruntime/IntegerSourceDocument.h"

#include <cstdint>

namespace clientruntime {

// A document holding a signed 8-bit number.
class ByteDocument final : public IntegerSourceDocument {
public:
    explicit ByteDocument(std::int8_t value) : IntegerSourceDocument(value) {}

    [[nodiscard]] std::int8_t value() const { return static_cast<std::int8_t>(integerValue()); }
    [[nodiscard]] ShapeType type() const override { return ShapeType::byte; }
};

} // namespace clientruntime
