#pragma once

#include "clientruntime/IntegerSourceDocument.h"

#include <cstdint>

namespace clientruntime {

// A document holding a big integer, held in 64 bits.
class BigIntegerDocument final : public IntegerSourceDocument {
public:
    explicit BigIntegerDocument(std::int64_t value) : IntegerSourceDocument(value) {}

    [[nodiscard]] std::int64_t value() const { return integerValue(); }
    [[nodiscard]] ShapeType type() const override { return ShapeType::bigInteger; }
};

} // namespace clientruntime
