#include "platform/foundation/PropertyListCoding.h"

#include "platform/foundation/Text.h"

#include "LibXml.h"
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace platform::foundation {

namespace {

void indent(std::string &out, int depth) {
    out.append(static_cast<std::size_t>(depth), '\t');
}

void appendEscaped(std::string &out, const std::string &text) {
    if (!libxml::isXmlText(text)) {
        throw EncodingError("the text cannot be written in a property list (not UTF-8, or a control character)");
    }
    out += markupEscaped(text);
}

void writeElement(std::string &out, const Value &value, int depth) {
    indent(out, depth);
    switch (value.kind()) {
        case Value::Kind::null:
            throw EncodingError("a property list cannot hold null");
        case Value::Kind::boolean:
            out += *value.ifBool() ? "<true/>\n" : "<false/>\n";
            return;
        case Value::Kind::integer:
            out += "<integer>" + std::to_string(*value.ifInteger()) + "</integer>\n";
            return;
        case Value::Kind::real: {
            double d = *value.ifReal();
            if (!std::isfinite(d)) {
                throw EncodingError("the number " + std::to_string(d) + " cannot be written in a property list");
            }
            out += "<real>" + shortestNumberText(d) + "</real>\n";
            return;
        }
        case Value::Kind::string:
            out += "<string>";
            appendEscaped(out, *value.ifString());
            out += "</string>\n";
            return;
        case Value::Kind::array:
            if (value.ifArray()->empty()) {
                out += "<array/>\n";
                return;
            }
            out += "<array>\n";
            for (const Value &element : *value.ifArray()) {
                writeElement(out, element, depth + 1);
            }
            indent(out, depth);
            out += "</array>\n";
            return;
        case Value::Kind::object:
            if (value.ifObject()->empty()) {
                out += "<dict/>\n";
                return;
            }
            out += "<dict>\n";
            for (const auto &[key, member] : *value.ifObject()) {
                indent(out, depth + 1);
                out += "<key>";
                appendEscaped(out, key);
                out += "</key>\n";
                writeElement(out, member, depth + 1);
            }
            indent(out, depth);
            out += "</dict>\n";
            return;
    }
}

[[noreturn]] void corrupted(const std::string &detail) {
    throw DecodingError(DecodingError::Kind::dataCorrupted, "", "The data is not a valid property list: " + detail);
}

bool isElement(const xmlNode *node, const char *name) {
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

const xmlNode *nextElement(const xmlNode *node) {
    while (node != nullptr) {
        if (node->type == XML_ELEMENT_NODE) {
            return node;
        }
        if (node->type == XML_TEXT_NODE) {
            std::string text = libxml::text(node->content);
            if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
                corrupted("unexpected text \"" + text + "\"");
            }
        }
        node = node->next;
    }
    return nullptr;
}

Value readElement(const xmlNode *node) {
    std::string name = libxml::text(node->name);
    if (name == "string" || name == "date") {
        return Value(libxml::directText(node));
    }
    if (name == "true" || name == "false") {
        return Value(name == "true");
    }
    if (name == "integer") {
        std::string text = libxml::directText(node);
        std::int64_t out = 0;
        const char *begin = text.data();
        const char *end = begin + text.size();
        auto [ptr, ec] = std::from_chars(begin, end, out);
        if (text.empty() || ec != std::errc() || ptr != end) {
            corrupted("\"" + text + "\" is not an integer");
        }
        return Value(out);
    }
    if (name == "real") {
        std::string text = libxml::directText(node);
        double out = 0;
        const char *begin = text.data();
        const char *end = begin + text.size();
        auto [ptr, ec] = std::from_chars(begin, end, out);
        if (text.empty() || ec != std::errc() || ptr != end) {
            corrupted("\"" + text + "\" is not a real number");
        }
        return Value(out);
    }
    if (name == "array") {
        Value out = Value::emptyArray();
        for (const xmlNode *child = nextElement(node->children); child != nullptr; child = nextElement(child->next)) {
            out.append(readElement(child));
        }
        return out;
    }
    if (name == "dict") {
        Value out = Value::emptyObject();
        for (const xmlNode *child = nextElement(node->children); child != nullptr; child = nextElement(child->next)) {
            if (!isElement(child, "key")) {
                corrupted("expected <key> in <dict>, found <" + libxml::text(child->name) + ">");
            }
            std::string key = libxml::directText(child);
            const xmlNode *valueNode = nextElement(child->next);
            if (valueNode == nullptr) {
                corrupted("the key \"" + key + "\" has no value");
            }
            out.set(std::move(key), readElement(valueNode));
            child = valueNode;
        }
        return out;
    }
    corrupted("unsupported element <" + name + ">");
}

} // namespace

std::string writePropertyList(const Value &value) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    writeElement(out, value, 0);
    out += "</plist>\n";
    return out;
}

Value readPropertyList(std::string_view text) {
    std::string error;
    libxml::DocPtr doc = libxml::parse(text, error);
    if (!doc) {
        corrupted(error);
    }
    const xmlNode *root = xmlDocGetRootElement(doc.get());
    if (root == nullptr || !isElement(root, "plist")) {
        corrupted("the root element is not <plist>");
    }
    const xmlNode *top = nextElement(root->children);
    if (top == nullptr) {
        corrupted("the property list is empty");
    }
    if (nextElement(top->next) != nullptr) {
        corrupted("more than one top-level value");
    }
    return readElement(top);
}

} // namespace platform::foundation
