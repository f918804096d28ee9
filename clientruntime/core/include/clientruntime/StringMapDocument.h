#pragma once

#include "clientruntime/Document.h"

#include <map>
#include <string>

namespace clientruntime {

// A document holding documents by name: a map, the form structures and unions take as documents.
class StringMapDocument final : public WrenfoldDocument {
public:
    explicit StringMapDocument(std::map<std::string, Document> value) : value_(std::move(value)) {}

    [[nodiscard]] const std::map<std::string, Document> &value() const { return value_; }
    [[nodiscard]] ShapeType type() const override { return ShapeType::map; }
    [[nodiscard]] std::map<std::string, Document> asStringMap() const override { return value_; }
    [[nodiscard]] std::int64_t size() const override { return static_cast<std::int64_t>(value_.size()); }
    // The member of exactly that name; none when there is none. Never throws.
    [[nodiscard]] std::optional<Document> getMember(std::string_view name) const override;
    // StringMapDocument(value: ["a": IntegerDocument(value: 1)]), keys in order; [:] when empty.
    [[nodiscard]] std::string description() const override;

private:
    std::map<std::string, Document> value_;
};

} // namespace clientruntime
