#pragma once

#include "clientruntime/WrenfoldDocument.h"

namespace clientruntime {

// A document holding a text.
class StringDocument final : public WrenfoldDocument {
public:
    explicit StringDocument(std::string value) : value_(std::move(value)) {}

    [[nodiscard]] const std::string &value() const { return value_; }
    [[nodiscard]] ShapeType type() const override { return ShapeType::string; }
    [[nodiscard]] std::string asString() const override { return value_; }
    // StringDocument(value: "x"), quotes and backslashes in the text escaped.
    [[nodiscard]] std::string description() const override;

private:
    std::string value_;
};

} // namespace clientruntime
