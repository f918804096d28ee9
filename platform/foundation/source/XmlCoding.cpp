/*
 * Converts values to XML and back through a libxml2 tree. Writing creates the root, then
 * writeContent and writeMember call each other down the value, adding child elements and text,
 * before the tree is dumped. Reading walks the parsed tree with readNode and builds objects from
 * child elements and strings from leaves. The round trip is not exact: numbers and booleans come
 * back as strings, and a list is recognised only by a repeated element name.
 */
#include "platform/foundation/XmlCoding.h"

#include "LibXml.h"
#include "NumberText.h"

#include <cmath>

namespace platform::foundation {

namespace {

// xmlValidateName returns 0 for a valid name, and its second argument of 0 forbids surrounding
// spaces. Object keys become element names, so a key such as "1a" or "a b" ends here.
void requireName(const std::string &name) {
    if (name.empty() || xmlValidateName(libxml::chars(name), 0) != 0) {
        throw EncodingError("\"" + name + "\" cannot name an XML element");
    }
}

void addText(xmlNode *node, const std::string &text) {
    if (!libxml::isXmlText(text)) {
        throw EncodingError("the text cannot be carried by XML 1.0 (not UTF-8, or a control character)");
    }
    // This call takes raw text, so "a&b" needs no escaping beforehand; libxml2 escapes it when the
    // tree is dumped.
    xmlNodeAddContent(node, libxml::chars(text));
}

xmlNode *addChild(xmlNode *parent, const std::string &name) {
    requireName(name);
    // The content stays null because xmlNewChild would read entity references in it; text is added
    // afterwards through addText.
    xmlNode *child = xmlNewChild(parent, nullptr, libxml::chars(name), nullptr);
    if (child == nullptr) {
        throw EncodingError("out of memory while building XML");
    }
    return child;
}

void writeContent(xmlNode *node, const Value &value);

// A null member is left out. A list becomes one element per entry under the same name, so
// {"a":[1,2]} gives <a>1</a><a>2</a>, and an empty list leaves no trace.
void writeMember(xmlNode *parent, const std::string &key, const Value &value) {
    if (value.isNull()) {
        return;
    }
    if (const Value::Array *array = value.ifArray()) {
        for (const Value &element : *array) {
            if (element.isNull()) {
                // Skipping the entry instead would silently shorten the list and shift the entries
                // after it.
                throw EncodingError("a list under \"" + key + "\" holds null, which XML cannot carry");
            }
            writeContent(addChild(parent, key), element);
        }
        return;
    }
    writeContent(addChild(parent, key), value);
}

void writeContent(xmlNode *node, const Value &value) {
    switch (value.kind()) {
        case Value::Kind::null:
            return;
        case Value::Kind::boolean:
            addText(node, *value.ifBool() ? "true" : "false");
            return;
        case Value::Kind::integer:
            addText(node, std::to_string(*value.ifInteger()));
            return;
        case Value::Kind::real:
            if (!std::isfinite(*value.ifReal())) {
                throw EncodingError("the number " + std::to_string(*value.ifReal()) + " cannot be written as XML");
            }
            addText(node, shortestNumberText(*value.ifReal()));
            return;
        case Value::Kind::string:
            addText(node, *value.ifString());
            return;
        case Value::Kind::array:
            // A list with no key of its own, at the root or inside another list, names its entries
            // "element": {"a":[[1,2],3]} gives
            // <a><element>1</element><element>2</element></a><a>3</a>.
            writeMember(node, "element", value);
            return;
        case Value::Kind::object:
            for (const auto &[key, member] : *value.ifObject()) {
                writeMember(node, key, member);
            }
            return;
    }
}

// Only the ends are trimmed: " a b\n" has first 1 and last 3, which gives "a b". Text of nothing
// but whitespace becomes empty.
std::string trimmed(std::string text) {
    const char *space = " \t\r\n";
    auto first = text.find_first_not_of(space);
    if (first == std::string::npos) {
        return {};
    }
    auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

// Attributes are not read, and text beside child elements is dropped. An element without child
// elements becomes a string, empty if it has no text.
Value readNode(const xmlNode *node, const XmlDecodingOptions &options) {
    bool hasElements = false;
    Value object = Value::emptyObject();
    for (const xmlNode *child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        hasElements = true;
        std::string key = libxml::text(child->name);
        Value value = readNode(child, options);
        Value::Object &members = *object.ifObject();
        auto it = members.begin();
        while (it != members.end() && it->first != key) {
            ++it;
        }
        if (it == members.end()) {
            members.emplace_back(std::move(key), std::move(value));
        } else if (Value::Array *array = it->second.ifArray()) {
            array->push_back(std::move(value));
        } else {
            it->second = Value(Value::Array{std::move(it->second), std::move(value)});
        }
    }
    if (hasElements) {
        return object;
    }
    std::string text = libxml::directText(node);
    return Value(options.trimValueWhitespaces ? trimmed(std::move(text)) : std::move(text));
}

} // namespace

std::string writeXml(const Value &value, const XmlEncodingOptions &options) {
    requireName(options.rootElementName);
    libxml::DocPtr doc(xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0")));
    xmlNode *root = xmlNewDocNode(doc.get(), nullptr, libxml::chars(options.rootElementName), nullptr);
    if (!doc || root == nullptr) {
        throw EncodingError("out of memory while building XML");
    }
    // From here the document owns the root, so an EncodingError thrown by writeContent releases
    // the whole tree along with doc.
    xmlDocSetRootElement(doc.get(), root);
    writeContent(root, value);
    // Only the root element is dumped below, so the XML declaration has to be added by hand.
    std::string out = options.includeHeader ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" : "";
    out += libxml::dump(doc.get(), root);
    return out;
}

Value readXml(std::string_view text, const XmlDecodingOptions &options) {
    std::string error;
    libxml::DocPtr doc = libxml::parse(text, error);
    if (!doc) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, "", "The data is not valid XML: " + error);
    }
    const xmlNode *root = xmlDocGetRootElement(doc.get());
    if (root == nullptr) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, "", "The XML document has no root element");
    }
    return readNode(root, options);
}

} // namespace platform::foundation
