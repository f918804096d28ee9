#include "LibXml.h"

#include <climits>

namespace platform::foundation::libxml {

namespace {

// Decodes one UTF-8 sequence at |i|; returns the code point or -1 when malformed.
long nextCodePoint(std::string_view s, std::size_t &i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    int length = 0;
    long cp = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        cp = b0 & 0x07;
    } else {
        return -1;
    }
    if (i + static_cast<std::size_t>(length) > s.size()) {
        return -1;
    }
    for (int k = 1; k < length; ++k) {
        unsigned char b = byte(i + static_cast<std::size_t>(k));
        if ((b & 0xC0) != 0x80) {
            return -1;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    static const long kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return -1;
    }
    i += static_cast<std::size_t>(length);
    return cp;
}

} // namespace

bool isXmlText(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        long cp = nextCodePoint(s, i);
        if (cp < 0) {
            return false;
        }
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
    xmlParserCtxtPtr context = xmlNewParserCtxt();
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
    xmlFreeParserCtxt(context);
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
