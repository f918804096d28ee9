#pragma once

#include "clientruntime/WrenfoldDocument.h"

namespace clientruntime {

// The null document. Its type is structure (ShapeType has no null), and two of them are always equal.
class NullDocument final : public WrenfoldDocument {
public:
    NullDocument() = default;

    [[nodiscard]] ShapeType type() const override { return ShapeType::structure; }
    [[nodiscard]] std::string description() const override { return "NullDocument()"; }
};

} // namespace clientruntime
