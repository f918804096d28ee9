#pragma once

// Ownership of what libxml2 hands out: one deleter for its documents, buffers, strings and parser contexts, so that no
// caller frees one by hand. The types are libxml2's own (xmlDoc, xmlBuffer, xmlChar, xmlParserCtxt), declared here
// without its headers.

#include <memory>

struct _xmlDoc;
struct _xmlBuffer;
struct _xmlParserCtxt;

namespace platform::foundation::libxml {

struct Deleter {
    void operator()(_xmlDoc *doc) const;
    void operator()(_xmlBuffer *buffer) const;
    void operator()(_xmlParserCtxt *context) const;
    void operator()(unsigned char *string) const; // an xmlChar string libxml2 allocated (xmlGetProp, ...)
};

using DocPtr = std::unique_ptr<_xmlDoc, Deleter>;
using BufferPtr = std::unique_ptr<_xmlBuffer, Deleter>;
using StringPtr = std::unique_ptr<unsigned char, Deleter>;
using ParserContextPtr = std::unique_ptr<_xmlParserCtxt, Deleter>;

} // namespace platform::foundation::libxml
