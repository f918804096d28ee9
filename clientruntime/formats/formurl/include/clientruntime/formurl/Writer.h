#pragma once

#include "clientruntime/Data.h"
#include "clientruntime/ScalarTextWriter.h"
#include "clientruntime/WrenfoldWriter.h"
#include "clientruntime/formurl/NodeInfo.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace clientruntime::formurl {

// A node of a form-url-encoded body being written: key=value pairs joined by "&", the key of a member the dotted
// path of names from the root (empty names left out), list members and map entries numbered from 1. A tree of
// writers, owned from the root (each child holds its parent weakly), with at most one child of a name; a present
// value replaces the node's text, an absent one leaves it as it was. Nothing here throws but the closures given.
class Writer : public ScalarTextWriter, public std::enable_shared_from_this<Writer> {
public:
    using NodeInfo = formurl::NodeInfo;

    // A root writer; a non-empty name comes first in every key.
    explicit Writer(NodeInfo nodeInfo);
    Writer(NodeInfo nodeInfo, std::weak_ptr<Writer> parent);

    [[nodiscard]] const NodeInfo &nodeInfo() const { return nodeInfo_; }
    [[nodiscard]] const std::vector<std::shared_ptr<Writer>> &children() const { return children_; }
    [[nodiscard]] std::shared_ptr<Writer> parent() const { return parent_.lock(); }
    // The node infos from the root down to this writer.
    [[nodiscard]] std::vector<NodeInfo> nodeInfoPath() const;

    // The child of that name, made on first use: writing a member twice keeps the second value in the first's
    // place.
    [[nodiscard]] std::shared_ptr<Writer> operator[](const NodeInfo &nodeInfo);

    // The scalars (ScalarTextWriter): each replaces the node's text; documents and null are not written.

    // Entries sorted by key (canonically composed, then by code point) and numbered from 1: the key text and the
    // value go into [i][keyNodeInfo] and [i][valueNodeInfo] below the child "entry", or below this writer when
    // flattened. An empty map writes nothing.
    template <typename Map, typename F>
    void writeMap(
        const Map &map,
        F &&valueWritingClosure,
        const NodeInfo &keyNodeInfo,
        const NodeInfo &valueNodeInfo,
        bool isFlattened);
    // Elements numbered from 1 into [i] below the child |memberNodeInfo|, or below this writer when flattened. An
    // empty list writes the member with an empty value.
    template <typename List, typename F>
    void writeList(const List &list, F &&memberWritingClosure, const NodeInfo &memberNodeInfo, bool isFlattened);
    // The UTF-8 bytes of the pairs of this writer and those below it, depth first; keys and values percent-encoded
    // (all but letters, marks, numbers and "_-.~", every byte of anything else, malformed UTF-8 included, as %XX).
    [[nodiscard]] Data data() const;

private:
    // The keys in the order the entries are written: by their canonically composed forms.
    [[nodiscard]] static std::vector<std::size_t> sortedKeyOrder(const std::vector<const std::string *> &keys);

    NodeInfo nodeInfo_;
    std::vector<std::shared_ptr<Writer>> children_;
    std::weak_ptr<Writer> parent_;
};

template <typename Map, typename F>
void Writer::writeMap(
    const Map &map,
    F &&valueWritingClosure,
    const NodeInfo &keyNodeInfo,
    const NodeInfo &valueNodeInfo,
    bool isFlattened) {
    const auto *entries = clientruntime::detail::presentValue(map);
    if (entries == nullptr || entries->empty()) {
        return;
    }
    std::vector<const std::string *> keys;
    std::vector<const std::remove_cvref_t<decltype(entries->begin()->second)> *> values;
    for (const auto &[key, value] : *entries) {
        keys.push_back(&key);
        values.push_back(&value);
    }
    Writer &base = isFlattened ? *this : *(*this)["entry"];
    const std::vector<std::size_t> order = sortedKeyOrder(keys);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::shared_ptr<Writer> entry = base[NodeInfo(std::to_string(i + 1))];
        (*entry)[keyNodeInfo]->writeString(*keys[order[i]]);
        std::invoke(valueWritingClosure, *values[order[i]], *(*entry)[valueNodeInfo]);
    }
}

template <typename List, typename F>
void Writer::writeList(const List &list, F &&memberWritingClosure, const NodeInfo &memberNodeInfo, bool isFlattened) {
    const auto *elements = clientruntime::detail::presentValue(list);
    if (elements == nullptr) {
        return;
    }
    if (elements->empty()) {
        content_ = std::string();
        return;
    }
    Writer &base = isFlattened ? *this : *(*this)[memberNodeInfo];
    std::size_t number = 0;
    for (const auto &element : *elements) {
        std::invoke(memberWritingClosure, element, *base[NodeInfo(std::to_string(++number))]);
    }
}

static_assert(WrenfoldWriter<Writer>);

} // namespace clientruntime::formurl
