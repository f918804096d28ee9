#pragma once

#include "platform/foundation/LibXmlOwner.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string_view>

namespace clientruntime::xml::detail {

using platform::foundation::libxml::DocPtr;

using ContextPtr = platform::foundation::libxml::ParserContextPtr;

// libxml2 set up once, before any thread parses or builds with it.
void initializeLibXml();

inline std::string_view textOf(const xmlChar *text) {
    return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char *>(text));
}

inline const xmlChar *xmlText(const char *text) {
    return reinterpret_cast<const xmlChar *>(text);
}

} // namespace clientruntime::xml::detail
