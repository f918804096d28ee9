#include "LibXml.h"

#include "platform/foundation/Text.h"

#include <climits>

namespace platform::foundation::libxml {

bool isXmlText(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto scalar = nextUtf8Scalar(s, i);
        if (!scalar) {
            return false;
        }
        const char32_t cp = *scalar;
        bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                       (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
        if (!allowed) {
            return false;
        }
    }
    return true;
}

DocPtr parse(std::string_view text, std::string &error) {
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        error = "document too large";
        return nullptr;
    }
    const ParserContextPtr owner(xmlNewParserCtxt());
    xmlParserCtxtPtr context = owner.get();
    if (context == nullptr) {
        error = "out of memory";
        return nullptr;
    }
    xmlDoc *doc = xmlCtxtReadMemory(
        context,
        text.data(),
        static_cast<int>(text.size()),
        nullptr,
        nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) {
        const xmlError *last = xmlCtxtGetLastError(context);
        error = last != nullptr && last->message != nullptr ? last->message : "malformed XML";
        while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) {
            error.pop_back();
        }
    }
    return DocPtr(doc);
}

std::string directText(const xmlNode *node) {
    std::string out;
    for (const xmlNode *child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            out += text(child->content);
        }
    }
    return out;
}

std::string dump(xmlDoc *doc, xmlNode *node) {
    BufferPtr buffer(xmlBufferCreate());
    if (!buffer || xmlNodeDump(buffer.get(), doc, node, 0, 0) < 0) {
        return {};
    }
    return std::string(reinterpret_cast<const char *>(xmlBufferContent(buffer.get())), xmlBufferLength(buffer.get()));
}

} // namespace platform::foundation::libxml
