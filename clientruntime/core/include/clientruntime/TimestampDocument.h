#pragma once

#include "clientruntime/WrenfoldDocument.h"

namespace clientruntime {

// A document holding an instant.
class TimestampDocument final : public WrenfoldDocument {
public:
    explicit TimestampDocument(Instant value) : value_(value) {}

    [[nodiscard]] Instant value() const { return value_; }
    [[nodiscard]] ShapeType type() const override { return ShapeType::timestamp; }
    [[nodiscard]] Instant asTimestamp() const override { return value_; }
    // The instant as a date-time: "TimestampDocument(value: 2018-01-09T20:51:21.500Z)".
    [[nodiscard]] std::string description() const override;

private:
    Instant value_;
};

} // namespace clientruntime
