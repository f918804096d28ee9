/*
 * Puts one bool behind the common document interface, with the value readable directly or through
 * the asBoolean() override.
 */
#pragma once

#include "clientruntime/WrenfoldDocument.h"

namespace clientruntime {

// A document holding a boolean.
class BooleanDocument final : public WrenfoldDocument {
public:
    explicit BooleanDocument(bool value) : value_(value) {}

    [[nodiscard]] bool value() const { return value_; }
    [[nodiscard]] ShapeType type() const override { return ShapeType::boolean; }
    [[nodiscard]] bool asBoolean() const override { return value_; }
    [[nodiscard]] std::string description() const override {
        // Spelled out, since std::to_string would turn the bool into 1 or 0.
        return value_ ? "BooleanDocument(value: true)" : "BooleanDocument(value: false)";
    }

private:
    bool value_;
};

} // namespace clientruntime
