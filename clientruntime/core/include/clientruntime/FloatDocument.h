#pragma once

#include "clientruntime/FloatingSourceDocument.h"

namespace clientruntime {

// A document holding a float (32 bits).
class FloatDocument final : public FloatingSourceDocument {
public:
    explicit FloatDocument(float value) : FloatingSourceDocument(value) {}

    [[nodiscard]] float value() const { return static_cast<float>(floatingValue()); }
    [[nodiscard]] ShapeType type() const override { return ShapeType::float_; }
    // Its own value, NaN included.
    [[nodiscard]] float asFloat() const override { return value(); }
};

} // namespace clientruntime
