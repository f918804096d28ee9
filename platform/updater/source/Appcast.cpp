/*
 * Turns the XML of an RSS update feed into items and picks the one to install. parseAppcast()
 * throws when the text is not XML or its root is not rss, but silently drops an item that lacks a
 * usable enclosure, so one bad entry does not hide the others. bestUpdate() then ranks the parsed
 * items with compareVersions(), which also decides whether an item is newer than the running
 * version. The functions share no state.
 */
#include "platform/updater/Appcast.h"
#include "platform/updater/UpdaterError.h"

#include "platform/foundation/LibXmlOwner.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <cstring>
#include <memory>

namespace platform::updater {
namespace {

// Without |ns| only an element in no namespace matches, so a prefixed title from an RSS extension
// is not taken for the item's own title.
bool named(const xmlNode *node, const char *name, const char *ns = nullptr) {
    if (node->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char *>(node->name), name) != 0) {
        return false;
    }
    if (ns == nullptr) {
        return node->ns == nullptr;
    }
    return node->ns != nullptr && node->ns->href != nullptr &&
           std::strcmp(reinterpret_cast<const char *>(node->ns->href), ns) == 0;
}

// Keeps an absent attribute (nullopt) apart from an empty one (""). Without |ns| only an attribute
// in no namespace is found. libxml2 allocates the value, so it is copied before its owner frees
// it.
std::optional<std::string> attribute(const xmlNode *node, const char *name, const char *ns = nullptr) {
    const platform::foundation::libxml::StringPtr value(
        ns == nullptr
            ? xmlGetNoNsProp(node, reinterpret_cast<const xmlChar *>(name))
            : xmlGetNsProp(node, reinterpret_cast<const xmlChar *>(name), reinterpret_cast<const xmlChar *>(ns)));
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char *>(value.get()));
}

std::string content(const xmlNode *node) {
    const platform::foundation::libxml::StringPtr value(xmlNodeGetContent(node));
    return value == nullptr ? std::string() : reinterpret_cast<const char *>(value.get());
}

// The digits must fill the whole text: "1024" gives 1024, while "1024 ", "-1", "" and a number
// past 64 bits give nullopt.
std::optional<std::uint64_t> parseLength(const std::string &text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::vector<AppcastItem> parseAppcast(std::string_view xml) {
    // libxml2 wants terminated strings, which a string_view does not promise, hence the copy.
    const std::string ns(appcastNamespace);
    // No entity substitution, no DTD loading and no network: the feed is only data.
    const platform::foundation::libxml::DocPtr doc(xmlReadMemory(
        xml.data(),
        static_cast<int>(xml.size()),
        "appcast.xml",
        nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        throw UpdaterError(UpdaterError::Code::appcastFailed, "not well-formed XML");
    }
    const xmlNode *root = xmlDocGetRootElement(doc.get());
    if (root == nullptr || !named(root, "rss")) {
        throw UpdaterError(UpdaterError::Code::appcastFailed, "not an RSS document");
    }
    std::vector<AppcastItem> items;
    for (const xmlNode *channel = root->children; channel != nullptr; channel = channel->next) {
        if (!named(channel, "channel")) {
            continue;
        }
        for (const xmlNode *node = channel->children; node != nullptr; node = node->next) {
            if (!named(node, "item")) {
                continue;
            }
            AppcastItem item;
            bool complete = false;
            for (const xmlNode *child = node->children; child != nullptr; child = child->next) {
                if (named(child, "title")) {
                    item.title = content(child);
                } else if (named(child, "enclosure")) {
                    auto url = attribute(child, "url");
                    auto length = attribute(child, "length");
                    auto version = attribute(child, "version", ns.c_str());
                    auto parsedLength = length ? parseLength(*length) : std::nullopt;
                    // An unusable enclosure is passed over without undoing an earlier good one.
                    // With several good ones in an item, the last sets the address, length,
                    // version and signature together.
                    if (!url || url->empty() || !parsedLength || !version || version->empty()) {
                        continue;
                    }
                    item.enclosureUrl = *url;
                    item.length = *parsedLength;
                    item.version = *version;
                    item.releaseNotesUrl = attribute(child, "releaseNotesLink", ns.c_str());
                    // A missing signature does not drop the item here; it stays empty and the
                    // update cycle refuses it after the download.
                    item.edSignature = attribute(child, "edSignature", ns.c_str()).value_or("");
                    complete = true;
                }
            }
            if (complete) {
                items.push_back(std::move(item));
            }
        }
    }
    return items;
}

// Compares dot by dot and returns -1, 0 or 1. Numeric parts compare as numbers, so "1.10" is above
// "1.9" (10 against 9), and a version that runs out of parts counts as zero there, so "1.2" equals
// "1.2.0". If either part is not a plain number, both compare as text: "1.2b" is above "1.2"
// because "2b" sorts after "2".
int compareVersions(std::string_view a, std::string_view b) {
    auto next = [](std::string_view &text) {
        auto dot = text.find('.');
        std::string_view part = text.substr(0, dot);
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
        return part;
    };
    while (!a.empty() || !b.empty()) {
        std::string_view pa = next(a);
        std::string_view pb = next(b);
        std::uint64_t na = 0;
        std::uint64_t nb = 0;
        auto ra = std::from_chars(pa.data(), pa.data() + pa.size(), na);
        auto rb = std::from_chars(pb.data(), pb.data() + pb.size(), nb);
        // An empty part leaves its number at 0 and counts as numeric, which is what pads the
        // shorter version.
        bool numericA = pa.empty() || (ra.ec == std::errc() && ra.ptr == pa.data() + pa.size());
        bool numericB = pb.empty() || (rb.ec == std::errc() && rb.ptr == pb.data() + pb.size());
        if (numericA && numericB) {
            if (na != nb) {
                return na < nb ? -1 : 1;
            }
        } else if (int c = pa.compare(pb); c != 0) {
            return c < 0 ? -1 : 1;
        }
    }
    return 0;
}

// Both comparisons are strict: an item equal to |currentVersion| is never offered, and of two
// equal versions the earlier in the feed stays. Empty when nothing is newer.
std::optional<AppcastItem> bestUpdate(const std::vector<AppcastItem> &items, std::string_view currentVersion) {
    std::optional<AppcastItem> best;
    for (const auto &item : items) {
        if (compareVersions(item.version, currentVersion) > 0 &&
            (!best || compareVersions(item.version, best->version) > 0)) {
            best = item;
        }
    }
    return best;
}

} // namespace platform::updater
