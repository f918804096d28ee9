#pragma once

#include "platform/foundation/UrlComponents.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// A parsed URL or relative reference (RFC 3986). Immutable; compare by its text.
class Url {
public:
    // None for text that UrlComponents::parse rejects.
    [[nodiscard]] static std::optional<Url> parse(std::string_view text);

    // A "file" URL for an absolute path.
    [[nodiscard]] static Url fileUrl(const std::filesystem::path &path);

    // Resolves |reference| against this URL (RFC 3986, section 5.2). None when |reference| does not parse.
    [[nodiscard]] std::optional<Url> resolve(std::string_view reference) const;

    [[nodiscard]] const std::string &absoluteString() const { return text_; }
    [[nodiscard]] const UrlComponents &components() const { return components_; }
    [[nodiscard]] std::optional<std::string> scheme() const { return components_.scheme(); }
    [[nodiscard]] std::optional<std::string> host() const { return components_.host(); }
    [[nodiscard]] std::optional<std::uint16_t> port() const { return components_.port(); }
    [[nodiscard]] std::string path() const { return components_.path(); }
    [[nodiscard]] std::optional<std::string> query() const { return components_.query(); }
    [[nodiscard]] std::optional<std::string> fragment() const { return components_.fragment(); }

    friend bool operator==(const Url &a, const Url &b) { return a.text_ == b.text_; }

private:
    friend class UrlComponents;
    explicit Url(UrlComponents components);

    UrlComponents components_;
    std::string text_;
};

} // namespace platform::foundation
