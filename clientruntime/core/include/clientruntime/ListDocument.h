/*
 * Presents a vector of Documents as one document of shape list, taking the vector over when built
 * and answering list reads from it.
 */
#pragma once

#include "clientruntime/Document.h"

#include <vector>

namespace clientruntime {

// A document holding an ordered list of documents.
class ListDocument final : public WrenfoldDocument {
public:
    explicit ListDocument(std::vector<Document> value) : value_(std::move(value)) {}

    [[nodiscard]] const std::vector<Document> &value() const { return value_; }
    [[nodiscard]] ShapeType type() const override { return ShapeType::list; }
    // Copies the vector, but its Documents still share what they wrap; value() avoids the copy,
    // its reference lasting as long as this document.
    [[nodiscard]] std::vector<Document> asList() const override { return value_; }
    [[nodiscard]] std::int64_t size() const override { return static_cast<std::int64_t>(value_.size()); }
    // "ListDocument(value: [IntegerDocument(value: 1), NullDocument()])".
    [[nodiscard]] std::string description() const override;

private:
    std::vector<Document> value_;
};

} // namespace clientruntime
