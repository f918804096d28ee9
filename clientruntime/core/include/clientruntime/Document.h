#pragma once

#include "clientruntime/WrenfoldDocument.h"

#include <concepts>
#include <memory>
#include <type_traits>

namespace clientruntime {

class Document;

namespace detail {

// A document of a type of its own, which a Document wraps.
template <typename D>
concept TypedDocument =
    std::derived_from<std::remove_cvref_t<D>, WrenfoldDocument> && !std::same_as<std::remove_cvref_t<D>, Document>;

} // namespace detail

// Any document as a value: it forwards each operation to the document it wraps (so its type is that document's
// type). Made from any typed document; copies share the wrapped one. The default is the null document.
class Document final : public WrenfoldDocument {
public:
    Document();
    // Implicit: a typed document is a Document.
    template <detail::TypedDocument D>
    Document(D &&document) : document_(std::make_shared<const std::remove_cvref_t<D>>(std::forward<D>(document))) {}
    // A null pointer is the null document.
    explicit Document(std::shared_ptr<const WrenfoldDocument> document);

    Document(const Document &) = default;
    Document &operator=(const Document &) = default;

    [[nodiscard]] const WrenfoldDocument &document() const { return *document_; }

    [[nodiscard]] ShapeType type() const override { return document_->type(); }
    [[nodiscard]] bool asBoolean() const override { return document_->asBoolean(); }
    [[nodiscard]] std::string asString() const override { return document_->asString(); }
    [[nodiscard]] std::vector<Document> asList() const override;
    [[nodiscard]] std::map<std::string, Document> asStringMap() const override;
    [[nodiscard]] std::int64_t size() const override { return document_->size(); }
    [[nodiscard]] std::int8_t asByte() const override { return document_->asByte(); }
    [[nodiscard]] std::int16_t asShort() const override { return document_->asShort(); }
    [[nodiscard]] std::int64_t asInteger() const override { return document_->asInteger(); }
    [[nodiscard]] std::int64_t asLong() const override { return document_->asLong(); }
    [[nodiscard]] float asFloat() const override { return document_->asFloat(); }
    [[nodiscard]] double asDouble() const override { return document_->asDouble(); }
    [[nodiscard]] std::int64_t asBigInteger() const override { return document_->asBigInteger(); }
    [[nodiscard]] double asBigDecimal() const override { return document_->asBigDecimal(); }
    [[nodiscard]] Data asBlob() const override { return document_->asBlob(); }
    [[nodiscard]] Instant asTimestamp() const override { return document_->asTimestamp(); }
    [[nodiscard]] std::optional<Document> getMember(std::string_view name) const override;
    [[nodiscard]] std::string description() const override { return document_->description(); }

    friend bool operator==(const Document &left, const Document &right) { return isEqual(left, right); }

private:
    std::shared_ptr<const WrenfoldDocument> document_;
};

} // namespace clientruntime
