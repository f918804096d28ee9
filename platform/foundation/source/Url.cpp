#include "platform/foundation/Url.h"

#include "platform/foundation/Hex.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace platform::foundation {

namespace {

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
    switch (c) {
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
            return true;
        default:
            return false;
    }
}
bool isPchar(char c) {
    return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@';
}

bool allowedIn(char c, UrlComponent component) {
    switch (component) {
        case UrlComponent::user:
            return isUnreserved(c) || isSubDelim(c);
        case UrlComponent::password:
            return isUnreserved(c) || isSubDelim(c) || c == ':';
        case UrlComponent::host:
            return isUnreserved(c) || isSubDelim(c);
        case UrlComponent::path:
            return isPchar(c) || c == '/';
        case UrlComponent::pathSegment:
            return isPchar(c);
        case UrlComponent::query:
        case UrlComponent::fragment:
            return isPchar(c) || c == '/' || c == '?';
        case UrlComponent::queryItem:
            return (isPchar(c) || c == '/' || c == '?') && c != '&' && c != '=' && c != '+';
        case UrlComponent::unreserved:
            return isUnreserved(c);
        case UrlComponent::unreservedAndSlash:
            return isUnreserved(c) || c == '/';
        case UrlComponent::hostLiteral:
            return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '[' || c == ']';
        case UrlComponent::formValue:
            return isUnreserved(c); // ASCII; other characters by formValueAllowed
    }
    return false;
}

// Whether |text| holds only characters |allowed| admits and well-formed %HH escapes.
template <class Pred> bool validEncoded(std::string_view text, Pred allowed) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) {
                return false;
            }
            i += 2;
            continue;
        }
        if (!allowed(c)) {
            return false;
        }
    }
    return true;
}

bool validScheme(std::string_view s) {
    if (s.empty() || !isAlpha(s.front())) {
        return false;
    }
    for (char c : s) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

std::string removeDotSegments(std::string_view input) {
    std::string in(input);
    std::string out;
    while (!in.empty()) {
        if (in.starts_with("../")) {
            in.erase(0, 3);
        } else if (in.starts_with("./")) {
            in.erase(0, 2);
        } else if (in.starts_with("/./")) {
            in.erase(0, 2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.starts_with("/../") || in == "/..") {
            in = in == "/.." ? "/" : in.substr(3);
            auto slash = out.rfind('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            std::size_t start = in.front() == '/' ? 1 : 0;
            std::size_t next = in.find('/', start);
            if (next == std::string::npos) {
                next = in.size();
            }
            out += in.substr(0, next);
            in.erase(0, next);
        }
    }
    return out;
}

// Letters, marks and numbers of any script, and "_-.~".
bool formValueAllowed(UChar32 c) {
    if (c == '_' || c == '-' || c == '.' || c == '~') {
        return true;
    }
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// formValue decides per character, not per byte.
std::string formValueEncoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    std::int64_t i = 0;
    while (i < length) {
        const std::int64_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        const std::string_view sequence =
            text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
        if (c >= 0 && formValueAllowed(c)) {
            out += sequence;
        } else {
            for (const char byte : sequence) {
                appendPercentEscape(out, static_cast<std::uint8_t>(byte));
            }
        }
    }
    return out;
}

} // namespace

std::string percentEncode(std::string_view text, UrlComponent component) {
    if (component == UrlComponent::formValue) {
        return formValueEncoded(text);
    }
    // A segment of only dots would be removed or climb a level when the path is resolved.
    if (component == UrlComponent::pathSegment && (text == "." || text == "..")) {
        return text == "." ? "%2E" : "%2E%2E";
    }
    // Most texts (hosts, plain paths) need no escape: what comes before the first one is copied at once.
    const auto escaped = std::find_if(text.begin(), text.end(), [&](char c) { return !allowedIn(c, component); });
    std::string out(text.begin(), escaped);
    if (escaped == text.end()) {
        return out;
    }
    out.reserve(text.size() + 2);
    for (auto at = escaped; at != text.end(); ++at) {
        const char c = *at;
        if (allowedIn(c, component)) {
            out += c;
        } else {
            appendPercentEscape(out, static_cast<std::uint8_t>(c));
        }
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) {
            return std::nullopt;
        }
        unsigned value = 0;
        std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        out += static_cast<char>(value);
        i += 2;
    }
    return out;
}

std::optional<UrlComponents> UrlComponents::parse(std::string_view text) {
    UrlComponents c;
    std::string_view rest = text;

    std::size_t colon = rest.find(':');
    std::size_t delimiter = rest.find_first_of("/?#");
    if (colon != std::string_view::npos && (delimiter == std::string_view::npos || colon < delimiter)) {
        std::string_view scheme = rest.substr(0, colon);
        if (!validScheme(scheme)) {
            return std::nullopt; // neither a scheme nor a relative path (its first segment may hold no ":")
        }
        c.scheme_ = std::string(scheme);
        rest.remove_prefix(colon + 1);
    }

    std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        std::string_view fragment = rest.substr(hash + 1);
        if (!validEncoded(fragment, [](char ch) { return allowedIn(ch, UrlComponent::fragment); })) {
            return std::nullopt;
        }
        c.fragment_ = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        std::string_view query = rest.substr(question + 1);
        if (!validEncoded(query, [](char ch) { return allowedIn(ch, UrlComponent::query); })) {
            return std::nullopt;
        }
        c.query_ = std::string(query);
        rest = rest.substr(0, question);
    }

    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        std::size_t end = rest.find('/');
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);

        std::size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            std::string_view userinfo = authority.substr(0, at);
            authority.remove_prefix(at + 1);
            std::size_t split = userinfo.find(':');
            std::string_view user = userinfo.substr(0, split);
            if (!validEncoded(user, [](char ch) { return allowedIn(ch, UrlComponent::user); })) {
                return std::nullopt;
            }
            c.user_ = std::string(user);
            if (split != std::string_view::npos) {
                std::string_view password = userinfo.substr(split + 1);
                if (!validEncoded(password, [](char ch) { return allowedIn(ch, UrlComponent::password); })) {
                    return std::nullopt;
                }
                c.password_ = std::string(password);
            }
        }
        std::string_view host;
        std::string_view portText;
        bool hasPort = false;
        if (authority.starts_with('[')) {
            std::size_t close = authority.find(']');
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            host = authority.substr(0, close + 1);
            std::string_view inside = host.substr(1, host.size() - 2);
            if (inside.empty() ||
                !validEncoded(inside, [](char ch) { return isUnreserved(ch) || isSubDelim(ch) || ch == ':'; })) {
                return std::nullopt;
            }
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after.front() != ':') {
                    return std::nullopt;
                }
                hasPort = true;
                portText = after.substr(1);
            }
        } else {
            std::size_t portColon = authority.rfind(':');
            host = authority.substr(0, portColon);
            if (portColon != std::string_view::npos) {
                hasPort = true;
                portText = authority.substr(portColon + 1);
            }
            if (!validEncoded(host, [](char ch) { return allowedIn(ch, UrlComponent::host); })) {
                return std::nullopt;
            }
        }
        c.host_ = std::string(host);
        if (hasPort && !portText.empty()) {
            unsigned port = 0;
            auto [ptr, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
            if (ec != std::errc() || ptr != portText.data() + portText.size() || port > 65535 ||
                !isDigit(portText[0])) {
                return std::nullopt;
            }
            c.port_ = static_cast<std::uint16_t>(port);
        }
    }

    if (!validEncoded(rest, [](char ch) { return allowedIn(ch, UrlComponent::path); })) {
        return std::nullopt;
    }
    c.path_ = std::string(rest);
    return c;
}

std::optional<std::string> UrlComponents::user() const {
    return user_ ? percentDecode(*user_) : std::nullopt;
}
std::optional<std::string> UrlComponents::password() const {
    return password_ ? percentDecode(*password_) : std::nullopt;
}
std::optional<std::string> UrlComponents::host() const {
    if (!host_) {
        return std::nullopt;
    }
    if (host_->size() >= 2 && host_->front() == '[' && host_->back() == ']') {
        return host_->substr(1, host_->size() - 2);
    }
    return percentDecode(*host_);
}
std::string UrlComponents::path() const {
    return percentDecode(path_).value_or(path_);
}
std::optional<std::string> UrlComponents::query() const {
    return query_ ? percentDecode(*query_) : std::nullopt;
}
std::optional<std::string> UrlComponents::fragment() const {
    return fragment_ ? percentDecode(*fragment_) : std::nullopt;
}

std::optional<std::vector<UrlQueryItem>> UrlComponents::queryItems() const {
    if (!query_) {
        return std::nullopt;
    }
    std::vector<UrlQueryItem> items;
    if (query_->empty()) {
        return items;
    }
    std::string_view rest = *query_;
    for (;;) {
        std::size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        std::size_t eq = pair.find('=');
        UrlQueryItem item;
        item.name = percentDecode(pair.substr(0, eq)).value_or(std::string(pair.substr(0, eq)));
        if (eq != std::string_view::npos) {
            std::string_view value = pair.substr(eq + 1);
            item.value = percentDecode(value).value_or(std::string(value));
        }
        items.push_back(std::move(item));
        if (amp == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(amp + 1);
    }
    return items;
}

void UrlComponents::setScheme(std::optional<std::string> scheme) {
    scheme_ = std::move(scheme);
}
void UrlComponents::setUser(std::optional<std::string> user) {
    user_ = user ? std::optional(percentEncode(*user, UrlComponent::user)) : std::nullopt;
}
void UrlComponents::setPassword(std::optional<std::string> password) {
    password_ = password ? std::optional(percentEncode(*password, UrlComponent::password)) : std::nullopt;
}
void UrlComponents::setHost(std::optional<std::string> host) {
    if (!host) {
        host_.reset();
    } else if (host->find(':') != std::string::npos) {
        host_ = "[" + *host + "]"; // an IPv6 literal
    } else {
        host_ = percentEncode(*host, UrlComponent::host);
    }
}
void UrlComponents::setPath(std::string_view path) {
    path_ = percentEncode(path, UrlComponent::path);
}
void UrlComponents::setQuery(std::optional<std::string> query) {
    query_ = query ? std::optional(percentEncode(*query, UrlComponent::query)) : std::nullopt;
}
void UrlComponents::setQueryItems(const std::optional<std::vector<UrlQueryItem>> &items) {
    if (!items) {
        query_.reset();
        return;
    }
    std::string query;
    for (const UrlQueryItem &item : *items) {
        if (!query.empty() || &item != &items->front()) {
            query += '&';
        }
        query += percentEncode(item.name, UrlComponent::queryItem);
        if (item.value) {
            query += '=';
            query += percentEncode(*item.value, UrlComponent::queryItem);
        }
    }
    query_ = std::move(query);
}
void UrlComponents::setFragment(std::optional<std::string> fragment) {
    fragment_ = fragment ? std::optional(percentEncode(*fragment, UrlComponent::fragment)) : std::nullopt;
}

std::string UrlComponents::string() const {
    std::string out;
    if (scheme_) {
        out += *scheme_ + ":";
    }
    if (host_) {
        out += "//";
        if (user_) {
            out += *user_;
            if (password_) {
                out += ":" + *password_;
            }
            out += "@";
        }
        out += *host_;
        if (port_) {
            out += ":" + std::to_string(*port_);
        }
        out += path_;
    } else if (path_.starts_with("//")) {
        out += "/." + path_; // would otherwise read back as an authority (RFC 3986, section 5.2.4)
    } else if (!scheme_ && path_.substr(0, path_.find('/')).find(':') != std::string::npos) {
        out += "./" + path_; // would otherwise read back as a scheme
    } else {
        out += path_;
    }
    if (query_) {
        out += "?" + *query_;
    }
    if (fragment_) {
        out += "#" + *fragment_;
    }
    return out;
}

std::optional<Url> UrlComponents::url() const {
    if (scheme_ && !validScheme(*scheme_)) {
        return std::nullopt;
    }
    if (host_ && !path_.empty() && path_.front() != '/') {
        return std::nullopt; // a path after an authority must start with "/"
    }
    return Url::parse(string());
}

Url::Url(UrlComponents components) : components_(std::move(components)), text_(components_.string()) {}

std::optional<Url> Url::parse(std::string_view text) {
    std::optional<UrlComponents> components = UrlComponents::parse(text);
    if (!components) {
        return std::nullopt;
    }
    return Url(std::move(*components));
}

Url Url::fileUrl(const std::filesystem::path &path) {
    UrlComponents c;
    c.setScheme("file");
    c.setHost("");
    c.setPath(std::filesystem::absolute(path).string());
    return Url(std::move(c));
}

std::optional<Url> Url::resolve(std::string_view reference) const {
    std::optional<UrlComponents> r = UrlComponents::parse(reference);
    if (!r) {
        return std::nullopt;
    }
    const UrlComponents &base = components_;
    UrlComponents t;
    if (r->scheme_) {
        t = *r;
        t.path_ = removeDotSegments(r->path_);
    } else {
        if (r->host_) {
            t = *r;
            t.path_ = removeDotSegments(r->path_);
        } else {
            if (r->path_.empty()) {
                t.path_ = base.path_;
                t.query_ = r->query_ ? r->query_ : base.query_;
            } else {
                if (r->path_.front() == '/') {
                    t.path_ = removeDotSegments(r->path_);
                } else if (base.host_ && base.path_.empty()) {
                    t.path_ = removeDotSegments("/" + r->path_);
                } else {
                    auto slash = base.path_.rfind('/');
                    std::string merged =
                        slash == std::string::npos ? r->path_ : base.path_.substr(0, slash + 1) + r->path_;
                    t.path_ = removeDotSegments(merged);
                }
                t.query_ = r->query_;
            }
            t.user_ = base.user_;
            t.password_ = base.password_;
            t.host_ = base.host_;
            t.port_ = base.port_;
        }
        t.scheme_ = base.scheme_;
    }
    t.fragment_ = r->fragment_;
    return Url(std::move(t));
}

} // namespace platform::foundation
