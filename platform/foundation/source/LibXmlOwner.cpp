#include "platform/foundation/LibXmlOwner.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlmemory.h>

namespace platform::foundation::libxml {

void Deleter::operator()(xmlDoc *doc) const {
    xmlFreeDoc(doc);
}

void Deleter::operator()(xmlBuffer *buffer) const {
    xmlBufferFree(buffer);
}

void Deleter::operator()(xmlParserCtxt *context) const {
    xmlFreeParserCtxt(context);
}

void Deleter::operator()(xmlChar *string) const {
    xmlFree(string);
}

} // namespace platform::foundation::libxml
