#include "clientruntime/xml/Reader.h"

#include "LibXml.h"

#include "clientruntime/Base64Data.h"
#include "clientruntime/CLocale.h"
#include "clientruntime/NodePath.h"
#include "clientruntime/TimestampFormatter.h"
#include "clientruntime/xml/XMLError.h"

#include "platform/foundation/Text.h"

#include <libxml/xmlstring.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace clientruntime::xml {

namespace detail {

namespace {

// The namespace of a libxml2 namespace: none without a URI or with one that is not UTF-8; a missing prefix, or
// one that is not UTF-8, is the empty one.
std::optional<NodeInfo::Namespace> namespaceOf(const xmlNs *ns) {
    if (ns == nullptr || ns->href == nullptr || xmlCheckUTF8(ns->href) == 0) {
        return std::nullopt;
    }
    NodeInfo::Namespace result;
    result.uri = std::string(textOf(ns->href));
    if (ns->prefix != nullptr && xmlCheckUTF8(ns->prefix) != 0) {
        result.prefix = std::string(textOf(ns->prefix));
    }
    return result;
}

} // namespace

// Builds the readers of one document. Every element's content is a range of one text that holds the document's
// text and CDATA in document order (what xmlNodeGetContent would give each element, without a copy per ancestor);
// the attributes' values are ranges of a second.
class TreeBuilder {
public:
    explicit TreeBuilder(xmlDoc *doc) : doc_(doc), texts_(std::make_shared<Texts>()) {}

    std::shared_ptr<Reader> build(const xmlNode *root) {
        std::shared_ptr<Reader> reader = element(root, std::weak_ptr<Reader>());
        // libxml2 has checked that the document is UTF-8; this only guards that promise.
        if (!platform::foundation::isValidUtf8(texts_->elements)) {
            clearInvalidContent(*reader);
        }
        return reader;
    }

private:
    struct Texts {
        std::string elements;
        std::string attributes;
    };

    std::shared_ptr<Reader> element(const xmlNode *node, std::weak_ptr<Reader> parent) {
        if (node->name == nullptr || xmlCheckUTF8(node->name) == 0) {
            throw XMLError("XML node name was invalid");
        }
        auto reader = std::make_shared<Reader>(
            Reader::Passkey(),
            NodeInfo(textOf(node->name), NodeInfo::Location::element, namespaceOf(node->nsDef), namespaceOf(node->ns)),
            std::move(parent));
        const std::size_t begin = texts_->elements.size();
        for (const xmlNode *child = node->children; child != nullptr; child = child->next) {
            switch (child->type) {
                case XML_ELEMENT_NODE:
                    reader->children_.push_back(element(child, reader));
                    break;
                case XML_TEXT_NODE:
                case XML_CDATA_SECTION_NODE:
                    texts_->elements += textOf(child->content);
                    break;
                default:
                    break; // comments and processing instructions hold no content
            }
        }
        setContent(*reader, texts_->elements, begin, texts_->elements.size() - begin);
        for (const xmlAttr *attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
            if (attribute->name == nullptr || attribute->name[0] == 0 || xmlCheckUTF8(attribute->name) == 0) {
                continue;
            }
            auto attributeReader = std::make_shared<Reader>(
                Reader::Passkey(),
                NodeInfo(
                    textOf(attribute->name), NodeInfo::Location::attribute, std::nullopt, namespaceOf(attribute->ns)),
                reader);
            const std::size_t start = texts_->attributes.size();
            if (const platform::foundation::libxml::StringPtr value{
                    xmlNodeListGetString(doc_, attribute->children, 1)}) {
                if (xmlCheckUTF8(value.get()) != 0) {
                    texts_->attributes += textOf(value.get());
                }
            }
            setContent(*attributeReader, texts_->attributes, start, texts_->attributes.size() - start);
            reader->children_.push_back(std::move(attributeReader));
        }
        return reader;
    }

    void setContent(Reader &reader, const std::string &text, std::size_t offset, std::size_t size) {
        reader.text_ = std::shared_ptr<const std::string>(texts_, &text);
        reader.contentOffset_ = offset;
        reader.contentSize_ = size;
        reader.hasContent_ = true;
    }

    void clearInvalidContent(Reader &reader) {
        if (reader.nodeInfo_.location() == NodeInfo::Location::element && reader.content() &&
            !platform::foundation::isValidUtf8(*reader.content())) {
            reader.hasContent_ = false;
        }
        for (const auto &child : reader.children_) {
            clearInvalidContent(*child);
        }
    }

    xmlDoc *doc_;
    std::shared_ptr<Texts> texts_;
};

} // namespace detail

namespace {

template <typename Integer> std::optional<Integer> integerText(std::optional<std::string_view> text) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    std::string_view digits = *text;
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() == '-') {
            return std::nullopt;
        }
    }
    Integer value{};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

bool startsWithBlank(std::string_view text) {
    const char c = text.front();
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <typename Floating> std::optional<Floating> floatingText(std::optional<std::string_view> text) {
    if (!text || text->empty() || startsWithBlank(*text)) {
        return std::nullopt;
    }
    const std::string terminated(*text);
    char *end = nullptr;
    errno = 0;
    Floating value{};
    if constexpr (std::is_same_v<Floating, float>) {
        value = strtof_l(terminated.c_str(), &end, cLocale());
    } else {
        value = strtod_l(terminated.c_str(), &end, cLocale());
    }
    // Every character read (an embedded NUL stops it short); nothing beyond the type's range, or lost to zero.
    if (end != terminated.c_str() + terminated.size() || (errno == ERANGE && (std::isinf(value) || value == 0))) {
        return std::nullopt;
    }
    return value;
}

} // namespace

Reader::Reader(Passkey, NodeInfo nodeInfo, std::weak_ptr<Reader> parent)
    : nodeInfo_(std::move(nodeInfo)), parent_(std::move(parent)) {}

std::shared_ptr<Reader> Reader::from(const Data &data) {
    if (data.size() >= kMaxBodySize) {
        throw XMLError("XML document too large");
    }
    auto empty = [] { return std::make_shared<Reader>(Passkey(), NodeInfo(), std::weak_ptr<Reader>()); };
    if (data.empty()) {
        return empty();
    }
    detail::initializeLibXml();
    // No network, and no diagnostics on the process's standard error; the text is UTF-8 whatever it declares.
    const detail::DocPtr doc(xmlReadMemory(
        reinterpret_cast<const char *>(data.data()),
        static_cast<int>(data.size()),
        "",
        "UTF-8",
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc || doc->intSubset != nullptr || doc->extSubset != nullptr) {
        return empty();
    }
    const xmlNode *root = xmlDocGetRootElement(doc.get());
    if (root == nullptr) {
        return empty();
    }
    return detail::TreeBuilder(doc.get()).build(root);
}

std::optional<std::string_view> Reader::content() const {
    if (!hasContent_) {
        return std::nullopt;
    }
    return std::string_view(*text_).substr(contentOffset_, contentSize_);
}

std::vector<NodeInfo> Reader::nodeInfoPath() const {
    return clientruntime::detail::nodeInfoPath(*this);
}

void Reader::detach() {
    if (const std::shared_ptr<Reader> parent = parent_.lock()) {
        std::erase_if(parent->children_, [this](const std::shared_ptr<Reader> &child) { return child.get() == this; });
    }
    parent_.reset();
}

std::shared_ptr<Reader> Reader::unwrap() {
    auto wrapper = std::make_shared<Reader>(Passkey(), NodeInfo(), std::weak_ptr<Reader>());
    wrapper->children_.push_back(shared_from_this());
    parent_ = wrapper;
    return wrapper;
}

std::shared_ptr<Reader> Reader::operator[](const NodeInfo &nodeInfo) const {
    for (const std::shared_ptr<Reader> &child : children_) {
        if (child->nodeInfo_.name() == nodeInfo.name() && child->nodeInfo_.prefix() == nodeInfo.prefix()) {
            return child;
        }
    }
    return std::make_shared<Reader>(Passkey(), nodeInfo, std::const_pointer_cast<Reader>(weak_from_this().lock()));
}

std::vector<const Reader *> Reader::named(const std::string &name, bool siblings) const {
    std::vector<const Reader *> found;
    std::shared_ptr<const Reader> parent;
    const Reader *owner = this;
    if (siblings) {
        parent = parent_.lock();
        owner = parent.get();
    }
    if (owner != nullptr) {
        for (const auto &child : owner->children_) {
            if (child->nodeInfo_.name() == name) {
                found.push_back(child.get());
            }
        }
    }
    return found;
}

std::optional<std::string> Reader::readStringIfPresent() const {
    const std::optional<std::string_view> text = content();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<std::int8_t> Reader::readInt8IfPresent() const {
    return integerText<std::int8_t>(content());
}

std::optional<std::int16_t> Reader::readInt16IfPresent() const {
    return integerText<std::int16_t>(content());
}

std::optional<std::int64_t> Reader::readIntIfPresent() const {
    return integerText<std::int64_t>(content());
}

std::optional<float> Reader::readFloatIfPresent() const {
    return floatingText<float>(content());
}

std::optional<double> Reader::readDoubleIfPresent() const {
    return floatingText<double>(content());
}

std::optional<bool> Reader::readBoolIfPresent() const {
    const std::optional<std::string_view> text = content();
    if (text == "true") {
        return true;
    }
    if (text == "false") {
        return false;
    }
    return std::nullopt;
}

std::optional<Data> Reader::readDataIfPresent() const {
    const std::optional<std::string_view> text = content();
    return text ? dataOfBase64(*text) : std::nullopt;
}

std::optional<Document> Reader::readDocumentIfPresent() const {
    return std::nullopt;
}

std::optional<Instant> Reader::readTimestampIfPresent(TimestampFormat format) const {
    const std::optional<std::string_view> text = content();
    return text ? TimestampFormatter(format).date(*text) : std::nullopt;
}

} // namespace clientruntime::xml
