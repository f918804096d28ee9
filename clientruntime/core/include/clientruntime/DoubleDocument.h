/*
 * Labels a double as ShapeType::double_; storage and conversions stay with FloatingSourceDocument,
 * so asFloat() of 0.1, which no float holds exactly, throws.
 */
#pragma once

#include "clientruntime/FloatingSourceDocument.h"

namespace clientruntime {

// A document holding a double.
class DoubleDocument final : public FloatingSourceDocument {
public:
    explicit DoubleDocument(double value) : FloatingSourceDocument(value) {}

    [[nodiscard]] double value() const { return floatingValue(); }
    [[nodiscard]] ShapeType type() const override { return ShapeType::double_; }
};

} // namespace clientruntime
