/*
 * Converts headers and messages between this library's types and the runtime's, field by field.
 * Header values need no translation, since both sides share one variant type, so order, duplicates
 * and kinds come through unchanged.
 */
#include "clientruntime/eventstream/HeaderConversion.h"

#include <type_traits>

namespace clientruntime::eventstream {

// One kind a row, in the same order on both sides: a value passes as it is.
static_assert(std::is_same_v<HeaderValue, runtimekit::EventStreamHeaderValue>);

runtimekit::EventStreamHeader toRuntimeHeader(const Header &header) {
    return {header.name, header.value};
}

Header fromRuntimeHeader(const runtimekit::EventStreamHeader &header) {
    return {header.name, header.value};
}

std::vector<Header> fromRuntimeHeaders(const std::vector<runtimekit::EventStreamHeader> &headers) {
    std::vector<Header> converted;
    converted.reserve(headers.size());
    for (const runtimekit::EventStreamHeader &header : headers) {
        converted.push_back(fromRuntimeHeader(header));
    }
    return converted;
}

// Takes over the strings and byte arrays of headers the caller no longer needs, where the const
// overload copies them.
std::vector<Header> fromRuntimeHeaders(std::vector<runtimekit::EventStreamHeader> &&headers) {
    std::vector<Header> converted;
    converted.reserve(headers.size());
    for (runtimekit::EventStreamHeader &header : headers) {
        converted.push_back({std::move(header.name), std::move(header.value)});
    }
    // The elements are moved-from by now; clearing leaves the caller an empty vector instead of
    // headers with unspecified contents.
    headers.clear();
    return converted;
}

runtimekit::EventStreamMessage toRuntimeMessage(const Message &message) {
    runtimekit::EventStreamMessage converted;
    converted.headers.reserve(message.headers.size());
    for (const Header &header : message.headers) {
        converted.headers.push_back(toRuntimeHeader(header));
    }
    converted.payload = message.payload;
    return converted;
}

} // namespace clientruntime::eventstream
