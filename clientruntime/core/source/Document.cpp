#include "clientruntime/Document.h"

#include "clientruntime/NullDocument.h"

namespace clientruntime {

Document::Document() : document_(std::make_shared<const NullDocument>()) {}

Document::Document(std::shared_ptr<const WrenfoldDocument> document)
    : document_(document ? std::move(document) : std::make_shared<const NullDocument>()) {}

std::vector<Document> Document::asList() const {
    return document_->asList();
}

std::map<std::string, Document> Document::asStringMap() const {
    return document_->asStringMap();
}

std::optional<Document> Document::getMember(std::string_view name) const {
    return document_->getMember(name);
}

} // namespace clientruntime
