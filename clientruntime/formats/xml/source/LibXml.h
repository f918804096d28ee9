#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string_view>

namespace clientruntime::xml::detail {

struct DocDeleter {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

struct ContextDeleter {
    void operator()(xmlParserCtxt *context) const { xmlFreeParserCtxt(context); }
};
using ContextPtr = std::unique_ptr<xmlParserCtxt, ContextDeleter>;

// libxml2 set up once, before any thread parses or builds with it.
void initializeLibXml();

inline std::string_view textOf(const xmlChar *text) {
    return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char *>(text));
}

inline const xmlChar *xmlText(const char *text) {
    return reinterpret_cast<const xmlChar *>(text);
}

} // namespace clientruntime::xml::detail
