/*
 * Prepares parts of an HTTP request: path labels, query items and headers. Labels and query items
 * are percent-encoded, while a header value is added as it is or refused with an error.
 */
#include "clients/runners/RestJSONBindings.h"

#include "clientruntime/ClientError.h"
#include "clientruntime/HTTPClientError.h"
#include "clientruntime/TextUtilities.h"

namespace clients::runners {

void requireNonEmptyLabel(std::string_view label) {
    if (label.empty()) {
        throw clientruntime::HTTPClientError::pathCreationFailed(
            "Creating the url path failed, a required property in the path was empty");
    }
}

std::string encodeLabel(std::string_view label) {
    return clientruntime::urlPercentEncoding(label, true);
}

clientruntime::URIQueryItem queryItem(std::string_view name, std::string_view value) {
    return clientruntime::URIQueryItem{
        clientruntime::urlPercentEncoding(name, true), clientruntime::urlPercentEncoding(value, true)};
}

void addHeader(clientruntime::Headers &headers, std::string_view name, std::string value) {
    // The length 3 is given because a view made from the bare literal would stop at the NUL and
    // search for CR and LF only.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        throw clientruntime::ClientError::invalidValue(
            "The value of the header \"" + std::string(name) + "\" holds a CR, LF or NUL character");
    }
    headers.add(std::string(name), std::move(value));
}

} // namespace clients::runners
