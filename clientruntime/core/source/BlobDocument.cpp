/*
 * Describes a blob by its byte count, leaving its content out of the text.
 */
#include "clientruntime/BlobDocument.h"

namespace clientruntime {

std::string BlobDocument::description() const {
    return "BlobDocument(value: " + std::to_string(value_.size()) + " bytes)";
}

} // namespace clientruntime
