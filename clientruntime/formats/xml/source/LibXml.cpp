/*
 * Sets up libxml2 once per process; concurrent first callers wait for it.
 */
#include "LibXml.h"

namespace clientruntime::xml::detail {

void initializeLibXml() {
    static const bool initialized = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialized;
}

} // namespace clientruntime::xml::detail
