#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace clientruntime {

// The text utilities of the serialisers, the endpoint code and the SDK runtime. Texts are UTF-8.

// Standard base64, padded, without line breaks, of the text's bytes. Throws ClientError::serializationFailed "Failed
// to base64 encode a string" for a text that is not UTF-8.
[[nodiscard]] std::string base64EncodedString(std::string_view text);
// The text that standard base64 |encoded| holds (padding required, nothing outside the alphabet, not even white
// space). Throws ClientError::serializationFailed "Failed to decode a base64 encoded string" for anything else and
// for bytes that are not UTF-8.
[[nodiscard]] std::string base64DecodedString(std::string_view encoded);

// Without white space and line breaks at both ends.
[[nodiscard]] std::string trim(std::string_view text);
[[nodiscard]] std::string removePrefix(std::string_view text, std::string_view prefix);
// The two joined by exactly one "/", without a "/" at the end unless that is all there is.
[[nodiscard]] std::string appendingPathComponent(std::string_view text, std::string_view component);
// The part after (before) the first |separator|; the whole text without one.
[[nodiscard]] std::string substringAfter(std::string_view text, std::string_view separator);
[[nodiscard]] std::string substringBefore(std::string_view text, std::string_view separator);
// Without the first prefix of |prefixes|, in their order, that the text starts with.
[[nodiscard]] std::string stripFirstMatching(std::string_view text, const std::vector<std::string> &prefixes);
// Every byte but ASCII letters, digits and "._-~" (and "/" unless |encodeForwardSlash|) as "%XX", upper case.
[[nodiscard]] std::string urlPercentEncoding(std::string_view text, bool encodeForwardSlash);

} // namespace clientruntime
