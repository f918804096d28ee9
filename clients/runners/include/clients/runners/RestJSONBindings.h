#pragma once

// What the generated REST-JSON providers share: the text of a bound member, the path labels (encoded, an empty one
// refused), the query items (name and value encoded) and the headers (unencoded, a CR, LF or NUL refused).

#include "clients/runners/Enumeration.h"

#include "clientruntime/Headers.h"
#include "clientruntime/URIQueryItem.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace clients::runners {

// The text a label, query item or header carries: a string as it is, an integer in decimal, a Boolean as "true" or
// "false", an enumeration as its raw value (an unknown one's own text).
[[nodiscard]] inline std::string restText(const std::string &value) {
    return value;
}
[[nodiscard]] inline std::string restText(std::int64_t value) {
    return std::to_string(value);
}
[[nodiscard]] inline std::string restText(bool value) {
    return value ? "true" : "false";
}
template <typename E> [[nodiscard]] std::string restText(const Enumeration<E> &value) {
    return std::string(value.rawValue());
}

// An empty label would leave an empty segment, naming another resource ("/identitypools//identities/…") and lost
// besides by the signer's normalisation: HTTPClientError::pathCreationFailed, before anything is sent.
void requireNonEmptyLabel(std::string_view label);

// The label percent-encoded, "/" included, so that it fills exactly one segment.
[[nodiscard]] std::string encodeLabel(std::string_view label);

// The item of |name| and |value|, both percent-encoded as labels are.
[[nodiscard]] clientruntime::URIQueryItem queryItem(std::string_view name, std::string_view value);

// Adds |name| with |value| unchanged. A CR, LF or NUL in the value would split the header, or end it, in an engine
// that writes it verbatim: ClientError::invalidValue naming the header, before anything is sent.
void addHeader(clientruntime::Headers &headers, std::string_view name, std::string value);

} // namespace clients::runners
