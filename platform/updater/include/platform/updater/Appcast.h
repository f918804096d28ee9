#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::updater {

// The namespace of the appcast's own attributes (docs/update-feed.md).
inline constexpr std::string_view appcastNamespace = "https://quorvel.example/xml-namespaces/updates/1";

// One <item> of the feed: its enclosure and what our namespace says about it.
struct AppcastItem {
    std::string title;
    std::string version;
    std::optional<std::string> releaseNotesUrl;
    std::string enclosureUrl;
    std::uint64_t length = 0;
    // Base64 of the 64-byte Ed25519 signature of the enclosure's bytes; empty when the feed gives none.
    std::string edSignature;
};

// The items of an RSS appcast, in document order. Items without an enclosure URL, a length or a version are
// left out. Throws UpdaterError (appcastFailed) for text that is not such a feed. No entity is loaded from
// outside the text and no network is touched.
[[nodiscard]] std::vector<AppcastItem> parseAppcast(std::string_view xml);

// Compares dotted versions part by part, numbers as numbers ("1.10" > "1.9"), other parts as text; a missing
// part counts as 0. Negative, zero or positive.
[[nodiscard]] int compareVersions(std::string_view a, std::string_view b);

// The item with the highest version above |currentVersion|, if any.
[[nodiscard]] std::optional<AppcastItem>
bestUpdate(const std::vector<AppcastItem> &items, std::string_view currentVersion);

} // namespace platform::updater
