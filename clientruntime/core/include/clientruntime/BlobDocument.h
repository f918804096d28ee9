/*
 * Wraps a byte buffer as a document of blob type, set at construction and only read afterwards.
 */
#pragma once

#include "clientruntime/WrenfoldDocument.h"

namespace clientruntime {

// A document holding bytes.
class BlobDocument final : public WrenfoldDocument {
public:
    explicit BlobDocument(Data value) : value_(std::move(value)) {}

    // Refers into this document and must not outlive it; asBlob() returns a copy instead.
    [[nodiscard]] const Data &value() const { return value_; }
    [[nodiscard]] ShapeType type() const override { return ShapeType::blob; }
    [[nodiscard]] Data asBlob() const override { return value_; }
    // "BlobDocument(value: 3 bytes)".
    [[nodiscard]] std::string description() const override;

private:
    Data value_;
};

} // namespace clientruntime
