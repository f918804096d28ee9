/*
 * Keeps a signed 16-bit number in the storage inherited from IntegerSourceDocument and reports the
 * shape short_.
 */
#pragma once

#include "clientruntime/IntegerSourceDocument.h"

#include <cstdint>

namespace clientruntime {

// A document holding a signed 16-bit number.
class ShortDocument final : public IntegerSourceDocument {
public:
    explicit ShortDocument(std::int16_t value) : IntegerSourceDocument(value) {}

    // The narrowing loses nothing, since the constructor takes only an int16_t.
    [[nodiscard]] std::int16_t value() const { return static_cast<std::int16_t>(integerValue()); }
    [[nodiscard]] ShapeType type() const override { return ShapeType::short_; }
};

} // namespace clientruntime
