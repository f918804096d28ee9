/*
 * Keeps its number in IntegerSourceDocument just as IntegerDocument does, but reports
 * ShapeType::long_; both are 64 bits wide, so asInteger() narrows nothing.
 */
#pragma once

#include "clientruntime/IntegerSourceDocument.h"

#include <cstdint>

namespace clientruntime {

// A document holding a long (64 bits).
class LongDocument final : public IntegerSourceDocument {
public:
    explicit LongDocument(std::int64_t value) : IntegerSourceDocument(value) {}

    [[nodiscard]] std::int64_t value() const { return integerValue(); }
    [[nodiscard]] ShapeType type() const override { return ShapeType::long_; }
};

} // namespace clientruntime
