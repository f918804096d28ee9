#include "clientruntime/xml/Writer.h"

#include "LibXml.h"

#include "clientruntime/NodePath.h"
#include "clientruntime/xml/XMLError.h"

#include <libxml/chvalid.h>
#include <libxml/xmlstring.h>

#include <algorithm>
#include <climits>
#include <string_view>

namespace clientruntime::xml {

namespace {

// UTF-8 made of the characters XML 1.0 can hold.
bool isXmlText(std::string_view text) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        if (bytes[i] >= 0x20 && bytes[i] < 0x80) {
            ++i;
            continue;
        }
        int length = static_cast<int>(std::min<std::size_t>(text.size() - i, 4));
        const int c = xmlGetUTF8Char(bytes + i, &length);
        if (c < 0 || !xmlIsCharQ(c)) {
            return false;
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

void setText(xmlNode *node, const std::string &text) {
    if (text.size() > static_cast<std::size_t>(INT_MAX) || !isXmlText(text)) {
        throw XMLError("XML text was invalid");
    }
    if (!text.empty()) {
        xmlNodeAddContentLen(node, detail::xmlText(text.c_str()), static_cast<int>(text.size()));
    }
}

bool producesNode(const Writer &writer) {
    return writer.content() || !writer.children().empty() || writer.isCollection();
}

void declareNamespace(xmlNode *node, const NodeInfo &nodeInfo) {
    if (const auto &ns = nodeInfo.namespaceDef()) {
        xmlNewNs(
            node, detail::xmlText(ns->uri.c_str()), ns->prefix.empty() ? nullptr : detail::xmlText(ns->prefix.c_str()));
    }
}

void addChildren(xmlDoc *doc, xmlNode *node, const Writer &writer);

// The node of |writer| below |parent|: an element after its siblings, or an attribute of |parent| (a later one of
// a name replacing an earlier one).
void addNode(xmlDoc *doc, xmlNode *parent, const Writer &writer) {
    if (!producesNode(writer)) {
        return;
    }
    const std::string &name = writer.nodeInfo().name();
    if (writer.nodeInfo().location() == NodeInfo::Location::attribute) {
        const std::string value = writer.content().value_or(std::string());
        if (!isXmlText(value)) {
            throw XMLError("XML text was invalid");
        }
        xmlSetProp(parent, detail::xmlText(name.c_str()), detail::xmlText(value.c_str()));
        return;
    }
    xmlNode *node = xmlNewDocNode(doc, nullptr, detail::xmlText(name.c_str()), nullptr);
    xmlAddChild(parent, node);
    if (writer.content()) {
        setText(node, *writer.content());
    }
    declareNamespace(node, writer.nodeInfo());
    addChildren(doc, node, writer);
}

void addChildren(xmlDoc *doc, xmlNode *node, const Writer &writer) {
    for (const auto &child : writer.children()) {
        addNode(doc, node, *child);
    }
}

struct BufferDeleter {
    void operator()(xmlBuffer *buffer) const { xmlBufferFree(buffer); }
};

} // namespace

Writer::Writer(NodeInfo nodeInfo) : nodeInfo_(std::move(nodeInfo)) {}

Writer::Writer(NodeInfo nodeInfo, std::weak_ptr<Writer> parent)
    : parent_(std::move(parent)), nodeInfo_(std::move(nodeInfo)) {}

std::vector<NodeInfo> Writer::nodeInfoPath() const {
    return clientruntime::detail::nodeInfoPath(*this);
}

std::shared_ptr<Writer> Writer::appendChild(const NodeInfo &nodeInfo) {
    children_.push_back(std::make_shared<Writer>(nodeInfo, weak_from_this()));
    return children_.back();
}

std::shared_ptr<Writer> Writer::operator[](const NodeInfo &nodeInfo) {
    // A namespace is declared once, on the highest writer that declares it.
    std::optional<NodeInfo::Namespace> declaration = nodeInfo.namespaceDef();
    if (declaration) {
        for (const NodeInfo &above : nodeInfoPath()) {
            if (above.namespaceDef() == declaration) {
                declaration.reset();
                break;
            }
        }
    }
    return appendChild(NodeInfo(nodeInfo.name(), nodeInfo.location(), std::move(declaration)));
}

Data Writer::data() const {
    if (!producesNode(*this)) {
        return {};
    }
    detail::initializeLibXml();
    const detail::DocPtr doc(xmlNewDoc(nullptr));
    xmlNode *root = xmlNewDocNode(doc.get(), nullptr, detail::xmlText(nodeInfo_.name().c_str()), nullptr);
    xmlDocSetRootElement(doc.get(), root);
    if (content_) {
        setText(root, *content_);
    }
    declareNamespace(root, nodeInfo_);
    addChildren(doc.get(), root, *this);
    const std::unique_ptr<xmlBuffer, BufferDeleter> buffer(xmlBufferCreate());
    xmlNodeDump(buffer.get(), doc.get(), root, 0, 0);
    const auto *bytes = xmlBufferContent(buffer.get());
    return Data(bytes, bytes + xmlBufferLength(buffer.get()));
}

} // namespace clientruntime::xml
