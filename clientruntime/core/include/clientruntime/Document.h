#pragma once

#include "clientruntime/WrenfoldDocument.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace clientruntime {

class Document;

namespace detail {

// A document of a type of its own, which a Document wraps.
template <typename D>
concept TypedDocument =
    std::derived_from<std::remove_cvref_t<D>, WrenfoldDocument> && !std::same_as<std::remove_cvref_t<D>, Document>;

// An integer a literal gives: any but bool, the character types and those beyond the signed 64-bit range.
template <typename I>
concept LiteralInteger = std::integral<I> && !std::same_as<I, bool> && !std::same_as<I, char> &&
                         !std::same_as<I, char8_t> && !std::same_as<I, char16_t> && !std::same_as<I, char32_t> &&
                         !std::same_as<I, wchar_t> && (std::is_signed_v<I> || sizeof(I) < sizeof(std::int64_t));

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

    // The literal forms: Document(true) is a BooleanDocument, Document(5) an IntegerDocument, Document(1.5) a
    // FloatDocument (a floating literal is taken as a float), Document("x") a StringDocument and Document(nullptr)
    // the null document; list() and map() are the array and dictionary literals.
    template <std::same_as<bool> B> Document(B value) : Document(boolean(value)) {}
    template <detail::LiteralInteger I> Document(I value) : Document(integer(static_cast<std::int64_t>(value))) {}
    template <std::floating_point F> Document(F value) : Document(floating(static_cast<float>(value))) {}
    Document(const char *value) : Document(text(std::string(value))) {}
    Document(std::string_view value) : Document(text(std::string(value))) {}
    Document(std::string value) : Document(text(std::move(value))) {}
    Document(std::nullptr_t) : Document() {}
    // A ListDocument of |elements| in order.
    [[nodiscard]] static Document list(std::initializer_list<Document> elements);
    // A StringMapDocument of |members|; a key given twice keeps its later value.
    [[nodiscard]] static Document map(std::initializer_list<std::pair<std::string, Document>> members);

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
    [[nodiscard]] static Document boolean(bool value);
    [[nodiscard]] static Document integer(std::int64_t value);
    [[nodiscard]] static Document floating(float value);
    [[nodiscard]] static Document text(std::string value);

    std::shared_ptr<const WrenfoldDocument> document_;
};

} // namespace clientruntime
