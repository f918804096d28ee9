/*
 * Flattens a tree of named writers into form pairs such as a.b=1&a.c=2. data() starts the key with
 * the names of the ancestors, then appendPairs() walks down depth first, with one key buffer and
 * one body shared by the whole walk. sortedKeyOrder() serves writeMap(), which numbers map entries
 * in the order it returns.
 */
#include "clientruntime/formurl/Writer.h"

#include "clientruntime/NodePath.h"

#include "platform/foundation/Text.h"
#include "platform/foundation/UrlComponents.h"

#include <numeric>
#include <string_view>

namespace clientruntime::formurl {

namespace {

// Every byte of a character outside the form set, and every byte of malformed UTF-8, as %XX.
void appendPercentEncoded(std::string &out, std::string_view text) {
    out += platform::foundation::percentEncode(text, platform::foundation::UrlComponent::formValue);
}

// Expects the parent's path in |key|, and hands it back unchanged so that the next sibling starts
// from the same prefix: "a" grows to "a.b" for one child, is cut back to "a", then grows to "a.c".
void appendPairs(const Writer &writer, std::string &key, std::string &body) {
    const std::size_t keyLength = key.size();
    if (!writer.nodeInfo().name.empty()) {
        if (!key.empty()) {
            key += '.';
        }
        key += writer.nodeInfo().name;
    }
    const std::optional<std::string> &content = writer.content();
    // Empty text is written only by a node without children: an empty list gives "a=", but once a
    // child "1" holds "x" only "a.1=x" appears. A nameless node writes no pair of its own, though
    // its children are still visited.
    if (!writer.nodeInfo().name.empty() && content && (!content->empty() || writer.children().empty())) {
        if (!body.empty()) {
            body += '&';
        }
        appendPercentEncoded(body, key);
        body += '=';
        appendPercentEncoded(body, *content);
    }
    for (const auto &child : writer.children()) {
        appendPairs(*child, key, body);
    }
    key.resize(keyLength);
}

} // namespace

Writer::Writer(NodeInfo nodeInfo) : nodeInfo_(std::move(nodeInfo)) {}

Writer::Writer(NodeInfo nodeInfo, std::weak_ptr<Writer> parent)
    : nodeInfo_(std::move(nodeInfo)), parent_(std::move(parent)) {}

std::vector<NodeInfo> Writer::nodeInfoPath() const {
    return clientruntime::detail::nodeInfoPath(*this);
}

std::shared_ptr<Writer> Writer::operator[](const NodeInfo &nodeInfo) {
    for (const std::shared_ptr<Writer> &child : children_) {
        if (child->nodeInfo_ == nodeInfo) {
            return child;
        }
    }
    children_.push_back(std::make_shared<Writer>(nodeInfo, weak_from_this()));
    return children_.back();
}

// Returns positions instead of sorted keys, because the caller holds keys and values in parallel
// vectors: for "b", "a" the result is 1, 0. Each key is composed once up front, not at every
// comparison.
std::vector<std::size_t> Writer::sortedKeyOrder(const std::vector<const std::string *> &keys) {
    std::vector<std::string> composed;
    composed.reserve(keys.size());
    for (const std::string *key : keys) {
        composed.push_back(platform::foundation::canonicallyComposed(*key));
    }
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // UTF-8 in byte order is code-point order. Two keys composing alike keep their map order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::string_view(composed[a]) < std::string_view(composed[b]);
    });
    return order;
}

Data Writer::data() const {
    // The keys below this writer begin with the names of its ancestors.
    std::vector<NodeInfo> ancestors = nodeInfoPath();
    // The path ends with this writer, whose name appendPairs() adds itself; left in, it would
    // appear twice. For path "a", "b" the key starts as "a" and becomes "a.b".
    ancestors.pop_back();
    std::string key;
    for (const NodeInfo &ancestor : ancestors) {
        // Empty names are skipped as in appendPairs(), so a nameless root leaves no leading dot.
        if (!ancestor.name.empty()) {
            if (!key.empty()) {
                key += '.';
            }
            key += ancestor.name;
        }
    }
    std::string body;
    appendPairs(*this, key, body);
    return Data(body.begin(), body.end());
}

} // namespace clientruntime::formurl
