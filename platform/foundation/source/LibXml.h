#pragma once

// Ownership and small helpers around libxml2, shared by the XML and property-list coders.

#include "platform/foundation/LibXmlOwner.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

namespace platform::foundation::libxml {

inline const xmlChar *chars(const std::string &s) {
    return reinterpret_cast<const xmlChar *>(s.c_str());
}

inline std::string text(const xmlChar *s) {
    return s == nullptr ? std::string() : reinterpret_cast<const char *>(s);
}

// Whether |s| is UTF-8 made only of characters XML 1.0 can hold.
bool isXmlText(std::string_view s);

// Parses |text| without network access, DTD loading or entity substitution; nullptr with |error| set on failure.
DocPtr parse(std::string_view text, std::string &error);

// Concatenated text of the node's direct text and CDATA children.
std::string directText(const xmlNode *node);

// Serialises |node| (and its children) without a declaration, unindented.
std::string dump(xmlDoc *doc, xmlNode *node);

} // namespace platform::foundation::libxml
