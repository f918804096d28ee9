/*
 * Wraps a shared, immutable document in a value type that forwards accessors to it. The factories
 * make the concrete document class and convert it to Document on return. Both constructors put a
 * NullDocument where no document is given, so the forwarding methods dereference without a check.
 */
#include "clientruntime/Document.h"

#include "clientruntime/BooleanDocument.h"
#include "clientruntime/FloatDocument.h"
#include "clientruntime/IntegerDocument.h"
#include "clientruntime/ListDocument.h"
#include "clientruntime/NullDocument.h"
#include "clientruntime/StringDocument.h"
#include "clientruntime/StringMapDocument.h"

namespace clientruntime {

Document::Document() : document_(std::make_shared<const NullDocument>()) {}

Document::Document(std::shared_ptr<const WrenfoldDocument> document)
    : document_(document ? std::move(document) : std::make_shared<const NullDocument>()) {}

Document Document::boolean(bool value) {
    return BooleanDocument(value);
}

Document Document::integer(std::int64_t value) {
    // An IntegerDocument whatever the size of the number, so it never equals a LongDocument
    // holding the same one.
    return IntegerDocument(value);
}

Document Document::floating(float value) {
    return FloatDocument(value);
}

Document Document::text(std::string value) {
    return StringDocument(std::move(value));
}

Document Document::list(std::initializer_list<Document> elements) {
    return ListDocument(std::vector<Document>(elements));
}

Document Document::map(std::initializer_list<std::pair<std::string, Document>> members) {
    std::map<std::string, Document> value;
    for (const auto &[key, member] : members) {
        // The last of several equal keys wins: {"a", 1} followed by {"a", 2} leaves "a" as 2.
        value.insert_or_assign(key, member);
    }
    return StringMapDocument(std::move(value));
}

std::vector<Document> Document::asList() const {
    // A document that is not a list throws typeMismatch here, from the accessor it inherits.
    return document_->asList();
}

std::map<std::string, Document> Document::asStringMap() const {
    return document_->asStringMap();
}

std::optional<Document> Document::getMember(std::string_view name) const {
    return document_->getMember(name);
}

} // namespace clientruntime
