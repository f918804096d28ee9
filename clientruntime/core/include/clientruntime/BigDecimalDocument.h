#pragma once

#include "clientruntime/FloatingSourceDocument.h"

namespace clientruntime {

// A document holding a big decimal, held in a double.
class BigDecimalDocument final : public FloatingSourceDocument {
public:
    explicit BigDecimalDocument(double value) : FloatingSourceDocument(value) {}

    [[nodiscard]] double value() const { return floatingValue(); }
    [[nodiscard]] ShapeType type() const override { return ShapeType::bigDecimal; }
};

} // namespace clientruntime
