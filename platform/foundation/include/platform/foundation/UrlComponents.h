#pragma once

#include "platform/foundation/UrlQueryItem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

class Url;

// The parts of a URL, in which percent-encoding differs by part, and the sets of the wire formats that escape more.
// pathSegment is one segment of a path: "/" is encoded too, and so are the dots of "." and "..".
// The sets beyond a URL's parts (parse never checks against them):
// - unreserved: only letters, digits and "-._~" stay (RFC 3986's unreserved: signed and presigned query values);
// - unreservedAndSlash: those and "/" (a path whose slashes stay);
// - hostLiteral: those, the sub-delimiters, ":", "[" and "]" (a host that may be an IP literal);
// - formValue: a whole character stays when it is a letter, mark or number of any script, or one of "_-.~"; every
//   byte of any other character, and of malformed UTF-8, is escaped (form-urlencoded bodies).
enum class UrlComponent {
    user,
    password,
    host,
    path,
    pathSegment,
    query,
    queryItem,
    fragment,
    unreserved,
    unreservedAndSlash,
    hostLiteral,
    formValue
};

// Percent-encodes every byte that |component| does not allow as it is (UTF-8 bytes included), upper-case "%2F".
// queryItem also encodes "&", "=" and "+", so names and values survive a round trip.
[[nodiscard]] std::string percentEncode(std::string_view text, UrlComponent component);

// Decodes %HH escapes; none when an escape is malformed. "+" stays "+".
[[nodiscard]] std::optional<std::string> percentDecode(std::string_view text);

// A URL split into its parts (RFC 3986). Parts are kept percent-encoded; the plain accessors decode.
class UrlComponents {
public:
    UrlComponents() = default;

    // Parses a URI or a relative reference. None when a part holds a character that part may not
    // hold unencoded (spaces, non-ASCII, "<", ...), a malformed escape, or a port that is not a number.
    [[nodiscard]] static std::optional<UrlComponents> parse(std::string_view text);

    [[nodiscard]] const std::optional<std::string> &scheme() const { return scheme_; }
    [[nodiscard]] std::optional<std::string> user() const;
    [[nodiscard]] std::optional<std::string> password() const;
    // The host without the brackets of an IP literal, decoded.
    [[nodiscard]] std::optional<std::string> host() const;
    [[nodiscard]] const std::optional<std::uint16_t> &port() const { return port_; }
    [[nodiscard]] std::string path() const;
    [[nodiscard]] std::optional<std::string> query() const;
    [[nodiscard]] std::optional<std::string> fragment() const;

    [[nodiscard]] const std::optional<std::string> &percentEncodedUser() const { return user_; }
    [[nodiscard]] const std::optional<std::string> &percentEncodedPassword() const { return password_; }
    [[nodiscard]] const std::optional<std::string> &percentEncodedHost() const { return host_; }
    [[nodiscard]] const std::string &percentEncodedPath() const { return path_; }
    [[nodiscard]] const std::optional<std::string> &percentEncodedQuery() const { return query_; }
    [[nodiscard]] const std::optional<std::string> &percentEncodedFragment() const { return fragment_; }

    // The pairs of the query split at "&" and the first "=", decoded; none without a query.
    [[nodiscard]] std::optional<std::vector<UrlQueryItem>> queryItems() const;

    void setScheme(std::optional<std::string> scheme);
    void setUser(std::optional<std::string> user);
    void setPassword(std::optional<std::string> password);
    void setHost(std::optional<std::string> host);
    void setPort(std::optional<std::uint16_t> port) { port_ = port; }
    void setPath(std::string_view path);
    void setQuery(std::optional<std::string> query);
    void setQueryItems(const std::optional<std::vector<UrlQueryItem>> &items);
    void setFragment(std::optional<std::string> fragment);
    // The percent-encoded setters store the text as it is: the caller vouches that it holds only what the part
    // may hold unencoded and well-formed escapes.
    void setPercentEncodedUser(std::optional<std::string> user) { user_ = std::move(user); }
    void setPercentEncodedPassword(std::optional<std::string> password) { password_ = std::move(password); }
    void setPercentEncodedHost(std::optional<std::string> host) { host_ = std::move(host); }
    void setPercentEncodedPath(std::string path) { path_ = std::move(path); }
    void setPercentEncodedQuery(std::optional<std::string> query) { query_ = std::move(query); }
    void setPercentEncodedFragment(std::optional<std::string> fragment) { fragment_ = std::move(fragment); }

    // The URL text of the parts.
    [[nodiscard]] std::string string() const;
    // The parts as a URL; none when they do not make one (a scheme that is not one, for example).
    [[nodiscard]] std::optional<Url> url() const;

    friend bool operator==(const UrlComponents &, const UrlComponents &) = default;

private:
    friend class Url;

    std::optional<std::string> scheme_;
    std::optional<std::string> user_;
    std::optional<std::string> password_;
    std::optional<std::string> host_;
    std::optional<std::uint16_t> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

} // namespace platform::foundation
