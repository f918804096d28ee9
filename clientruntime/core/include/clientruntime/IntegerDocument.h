/*
 * Labels a 64-bit whole number as ShapeType::integer; IntegerSourceDocument keeps and converts it,
 * so for 300 asByte() throws while asLong() gives 300.
 */
#pragma once

#include "clientruntime/IntegerSourceDocument.h"

#include <cstdint>

namespace clientruntime {

// A document holding an integer (64 bits).
class IntegerDocument final : public IntegerSourceDocument {
public:
    explicit IntegerDocument(std::int64_t value) : IntegerSourceDocument(value) {}

    [[nodiscard]] std::int64_t value() const { return integerValue(); }
    [[nodiscard]] ShapeType type() const override { return ShapeType::integer; }
};

} // namespace clientruntime
