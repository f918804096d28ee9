/*
 * Turns a status code into text built from its raw value.
 */
#include "clientruntime/HTTPStatusCode.h"

namespace clientruntime {

std::string description(HTTPStatusCode code) {
    return "HTTP status code: " + std::to_string(rawValue(code));
}

} // namespace clientruntime
