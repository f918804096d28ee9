#include "clientruntime/xml/Reader.h"

#include "Arena.h"
#include "LibXml.h"

#include "clientruntime/Base64Data.h"
#include "clientruntime/CLocale.h"
#include "clientruntime/NodePath.h"
#include "clientruntime/TimestampFormatter.h"
#include "clientruntime/xml/XMLError.h"

#include "platform/foundation/Text.h"

#include <libxml/parserInternals.h>
#include <libxml/xmlstring.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iterator>

namespace clientruntime::xml {

namespace detail {

namespace {} // namespace

// Builds the readers of one document from libxml2's SAX events, as its own tree builder would have built them and
// they would then have been read, without that tree. Every element's content is a range of one text that holds
// the document's text and CDATA in document order (what xmlNodeGetContent would give each element, without a copy
// per ancestor); the attributes' values are ranges of a second.
class TreeBuilder {
public:
    // The text of the elements is never longer than the document (every reference is longer than what it stands for).
    TreeBuilder(xmlParserCtxt *context, std::size_t documentSize)
        : context_(context), texts_(std::make_shared<Texts>()),
          allocator_(std::make_shared<Arena>(
              // A reader takes a few hundred bytes, and an element some tens of bytes of the document.
              std::clamp<std::size_t>(documentSize * 4, 1024, 16 * 1024))) {
        texts_->elements.reserve(documentSize);
    }

    // The root element, or none when the document has none, has a document type or is not well-formed.
    std::shared_ptr<Reader> build() {
        xmlSAXHandler handler{};
        handler.initialized = XML_SAX2_MAGIC;
        handler.internalSubset = &TreeBuilder::onDocumentType;
        handler.startElementNs = &TreeBuilder::onStart;
        handler.endElementNs = &TreeBuilder::onEnd;
        handler.characters = &TreeBuilder::onText;
        handler.ignorableWhitespace = &TreeBuilder::onText;
        handler.cdataBlock = &TreeBuilder::onCData;
        handler.comment = &TreeBuilder::onComment;
        handler.processingInstruction = &TreeBuilder::onInstruction;
        xmlSAXHandler *own = context_->sax;
        context_->sax = &handler;
        context_->userData = this;
        xmlParseDocument(context_);
        // Even without a tree builder, libxml2 makes a document of its own to hold an entity declared in a document
        // type that it reads on (one whose name it could not take, so no internalSubset event refused it); that
        // document is the caller's to free.
        if (context_->myDoc != nullptr) {
            xmlFreeDoc(context_->myDoc);
            context_->myDoc = nullptr;
        }
        context_->sax = own;
        context_->userData = context_;
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        if (!context_->wellFormed || refused_ || !root_) {
            return nullptr;
        }
        if (invalidName_) {
            throw XMLError("XML node name was invalid");
        }
        // libxml2 has checked that the document is UTF-8; this only guards that promise.
        if (!platform::foundation::isValidUtf8(texts_->elements)) {
            clearInvalidContent(*root_);
        }
        return std::move(root_);
    }

private:
    struct Texts {
        std::string elements;
        std::string attributes;
    };

    // An element being read: its reader, where its content begins, and its element children so far.
    struct Open {
        std::shared_ptr<Reader> reader;
        std::size_t begin = 0;
        std::size_t firstChild = 0;     // in pending_
        std::size_t firstAttribute = 0; // in attributes_
    };

    // The kind of the last node libxml2's tree would have made in the innermost open element, when it holds text.
    enum class Run { none, text, cdata };

    static TreeBuilder &of(void *context) { return *static_cast<TreeBuilder *>(context); }

    // Nothing may unwind through the parser: the first failure stops it and is thrown once it has returned.
    template <typename F> void guarded(F &&f) {
        if (failure_) {
            return;
        }
        try {
            f();
        } catch (...) {
            failure_ = std::current_exception();
            xmlStopParser(context_);
        }
    }

    // A document type is refused: error bodies have none, and its entities could multiply the text.
    static void onDocumentType(void *context, const xmlChar *, const xmlChar *, const xmlChar *) {
        TreeBuilder &builder = of(context);
        builder.refused_ = true;
        xmlStopParser(builder.context_);
    }

    static void onStart(
        void *context,
        const xmlChar *localName,
        const xmlChar *prefix,
        const xmlChar *uri,
        int namespaceCount,
        const xmlChar **namespaces,
        int attributeCount,
        int,
        const xmlChar **attributes) {
        TreeBuilder &builder = of(context);
        builder.guarded(
            [&] { builder.start(localName, prefix, uri, namespaceCount, namespaces, attributeCount, attributes); });
    }

    static void onEnd(void *context, const xmlChar *, const xmlChar *, const xmlChar *) {
        TreeBuilder &builder = of(context);
        builder.guarded([&] { builder.end(); });
    }

    static void onText(void *context, const xmlChar *text, int length) { of(context).text(Run::text, text, length); }

    static void onCData(void *context, const xmlChar *text, int length) { of(context).text(Run::cdata, text, length); }

    static void onComment(void *context, const xmlChar *) { of(context).run_ = Run::none; }

    static void onInstruction(void *context, const xmlChar *, const xmlChar *) { of(context).run_ = Run::none; }

    // libxml2's tree joins the pieces of text (or of CDATA) that follow one another into one node, and refuses a
    // document whose joined node would pass XML_MAX_TEXT_LENGTH; a first piece is not measured.
    void text(Run kind, const xmlChar *text, int length) {
        guarded([&] {
            if (open_.empty()) {
                return;
            }
            const auto size = static_cast<std::size_t>(length);
            if (run_ == kind) {
                if (runSize_ + size > XML_MAX_TEXT_LENGTH) {
                    refused_ = true;
                    xmlStopParser(context_);
                    return;
                }
                runSize_ += size;
            } else {
                run_ = kind;
                runSize_ = size;
            }
            texts_->elements.append(reinterpret_cast<const char *>(text), size);
        });
    }

    // The name libxml2's tree gives a node: a prefix that names no namespace stays in it.
    static std::string_view
    nodeName(const xmlChar *localName, const xmlChar *prefix, const xmlChar *uri, std::string &scratch) {
        if (prefix == nullptr || uri != nullptr) {
            return textOf(localName);
        }
        scratch.assign(textOf(prefix));
        scratch += ':';
        scratch += textOf(localName);
        return scratch;
    }

    // The namespace of a node bound to |uri| by |prefix|: none without a URI or with one that is not UTF-8; a
    // missing prefix, or one that is not UTF-8, is the empty one.
    static std::optional<NodeInfo::Namespace> namespaceOf(const xmlChar *prefix, const xmlChar *uri) {
        if (uri == nullptr || xmlCheckUTF8(uri) == 0) {
            return std::nullopt;
        }
        NodeInfo::Namespace result;
        result.uri = std::string(textOf(uri));
        if (prefix != nullptr && xmlCheckUTF8(prefix) != 0) {
            result.prefix = std::string(textOf(prefix));
        }
        return result;
    }

    void start(
        const xmlChar *localName,
        const xmlChar *prefix,
        const xmlChar *uri,
        int namespaceCount,
        const xmlChar **namespaces,
        int attributeCount,
        const xmlChar **attributes) {
        if (localName == nullptr || xmlCheckUTF8(localName) == 0) {
            invalidName_ = true;
            xmlStopParser(context_);
            return;
        }
        // Only the element's first declaration is kept, as the first of its nsDef list.
        std::optional<NodeInfo::Namespace> declared;
        if (namespaceCount > 0) {
            declared = namespaceOf(namespaces[0], namespaces[1] != nullptr ? namespaces[1] : xmlText(""));
        }
        std::weak_ptr<Reader> parent;
        if (!open_.empty()) {
            parent = open_.back().reader;
        }
        auto reader = std::allocate_shared<Reader>(
            allocator_,
            Reader::Passkey(),
            NodeInfo(
                nodeName(localName, prefix, uri, scratch_),
                NodeInfo::Location::element,
                std::move(declared),
                namespaceOf(prefix, uri)),
            std::move(parent));
        const std::size_t firstAttribute = attributes_.size();
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar *const *attribute = attributes + 5 * i;
            const xmlChar *name = attribute[0];
            if (name == nullptr || name[0] == 0 || xmlCheckUTF8(name) == 0) {
                continue;
            }
            auto attributeReader = std::allocate_shared<Reader>(
                allocator_,
                Reader::Passkey(),
                NodeInfo(
                    nodeName(name, attribute[1], attribute[2], scratch_),
                    NodeInfo::Location::attribute,
                    std::nullopt,
                    attribute[1] != nullptr ? namespaceOf(attribute[1], attribute[2]) : std::nullopt),
                reader);
            const std::size_t begin = texts_->attributes.size();
            appendValue(std::string_view(
                reinterpret_cast<const char *>(attribute[3]), static_cast<std::size_t>(attribute[4] - attribute[3])));
            setContent(*attributeReader, texts_->attributes, begin, texts_->attributes.size() - begin);
            attributes_.push_back(std::move(attributeReader));
        }
        open_.push_back(Open{std::move(reader), texts_->elements.size(), pending_.size(), firstAttribute});
        run_ = Run::none;
    }

    // A value as libxml2's tree holds it: the parser leaves each "&" of the value as "&#38;" for the tree builder
    // to read back; a value that is not UTF-8 is the empty one.
    void appendValue(std::string_view value) {
        if (!platform::foundation::isValidUtf8(value)) {
            return;
        }
        static constexpr std::string_view kAmpersand = "&#38;";
        std::string &out = texts_->attributes;
        for (std::size_t at = value.find(kAmpersand); at != std::string_view::npos; at = value.find(kAmpersand)) {
            out.append(value.substr(0, at));
            out += '&';
            value.remove_prefix(at + kAmpersand.size());
        }
        out.append(value);
    }

    void end() {
        if (open_.empty()) {
            return;
        }
        Open element = std::move(open_.back());
        open_.pop_back();
        run_ = Run::none;
        Reader &reader = *element.reader;
        setContent(reader, texts_->elements, element.begin, texts_->elements.size() - element.begin);
        const auto firstChild = pending_.begin() + static_cast<std::ptrdiff_t>(element.firstChild);
        const auto firstAttribute = attributes_.begin() + static_cast<std::ptrdiff_t>(element.firstAttribute);
        reader.children_.reserve(
            static_cast<std::size_t>(pending_.end() - firstChild) +
            static_cast<std::size_t>(attributes_.end() - firstAttribute));
        std::move(firstChild, pending_.end(), std::back_inserter(reader.children_));
        std::move(firstAttribute, attributes_.end(), std::back_inserter(reader.children_));
        pending_.erase(firstChild, pending_.end());
        attributes_.erase(firstAttribute, attributes_.end());
        if (open_.empty()) {
            if (!root_) {
                root_ = std::move(element.reader);
            }
        } else {
            pending_.push_back(std::move(element.reader));
        }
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

    xmlParserCtxt *context_;
    std::shared_ptr<Texts> texts_;
    ArenaAllocator<Reader> allocator_;
    std::vector<Open> open_;
    std::vector<std::shared_ptr<Reader>> pending_;    // element children of the open elements, innermost last
    std::vector<std::shared_ptr<Reader>> attributes_; // attributes of the open elements, innermost last
    std::shared_ptr<Reader> root_;
    std::string scratch_;
    std::exception_ptr failure_;
    Run run_ = Run::none;
    std::size_t runSize_ = 0;
    bool refused_ = false;
    bool invalidName_ = false;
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
    // What xmlReadMemory does before it parses: the text is UTF-8 whatever it declares; no network, and no
    // diagnostics on the process's standard error.
    const detail::ContextPtr context(
        xmlCreateMemoryParserCtxt(reinterpret_cast<const char *>(data.data()), static_cast<int>(data.size())));
    if (!context) {
        return empty();
    }
    xmlCtxtUseOptions(context.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlFree(const_cast<xmlChar *>(context->encoding));
    context->encoding = xmlStrdup(detail::xmlText("UTF-8"));
    if (xmlCharEncodingHandler *utf8 = xmlFindCharEncodingHandler("UTF-8")) {
        xmlSwitchToEncoding(context.get(), utf8);
    }
    if (context->input != nullptr && context->input->filename == nullptr) {
        context->input->filename = reinterpret_cast<char *>(xmlStrdup(detail::xmlText("")));
    }
    std::shared_ptr<Reader> root = detail::TreeBuilder(context.get(), data.size()).build();
    return root ? root : empty();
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
