#pragma once

#include "clientruntime/Data.h"
#include "clientruntime/ScalarTextWriter.h"
#include "clientruntime/WrenfoldWriter.h"
#include "clientruntime/xml/NodeInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace clientruntime::xml {

namespace detail {
class Arena;
}

// A node of an XML body being written: a tree of writers, owned from the root (each child holds its parent
// weakly), that only grows, serialised by data() as one element. A present value replaces the node's text; an
// absent one leaves it as it was.
class Writer : public ScalarTextWriter, public std::enable_shared_from_this<Writer> {
public:
    using NodeInfo = xml::NodeInfo;

    // A root writer.
    explicit Writer(NodeInfo nodeInfo);
    Writer(NodeInfo nodeInfo, std::weak_ptr<Writer> parent);

    [[nodiscard]] const std::vector<std::shared_ptr<Writer>> &children() const { return children_; }
    [[nodiscard]] std::shared_ptr<Writer> parent() const { return parent_.lock(); }
    [[nodiscard]] const NodeInfo &nodeInfo() const { return nodeInfo_; }
    // Set by list and map writes, so that an empty collection still gives an element.
    [[nodiscard]] bool isCollection() const { return isCollection_; }
    // The node infos from the root down to this writer.
    [[nodiscard]] std::vector<NodeInfo> nodeInfoPath() const;

    // A new child every time (two calls with one name give two elements), named by |nodeInfo|'s local name, with
    // its namespace declaration unless a writer above already declares the same prefix and URI.
    [[nodiscard]] std::shared_ptr<Writer> operator[](const NodeInfo &nodeInfo);

    // The scalars (ScalarTextWriter): each replaces the node's text; documents and null are not written.

    // Wrapped: an "entry" child per pair, in the map's order, holding the key in entry[keyNodeInfo] and the value
    // written into entry[valueNodeInfo]. Flattened: the entries are new siblings named as this writer (nothing
    // without a parent), and this writer stays empty.
    template <typename Map, typename F>
    void writeMap(
        const Map &map,
        F &&valueWritingClosure,
        const NodeInfo &keyNodeInfo,
        const NodeInfo &valueNodeInfo,
        bool isFlattened);
    // Wrapped: each element written into a new child of |memberNodeInfo|. Flattened: into new siblings named as
    // this writer (nothing without a parent or a name).
    template <typename List, typename F>
    void writeList(const List &list, F &&memberWritingClosure, const NodeInfo &memberNodeInfo, bool isFlattened);
    // The tree below this writer as one element: no declaration, no indentation, names without their prefixes;
    // empty when nothing was written. Throws XMLError "XML text was invalid" for a text that XML cannot hold (not
    // UTF-8, or a control character XML 1.0 has not), rather than writing a document no reader takes.
    [[nodiscard]] Data data() const;

private:
    // A new child of this writer with |nodeInfo| taken as given.
    std::shared_ptr<Writer> appendChild(const NodeInfo &nodeInfo);

    std::vector<std::shared_ptr<Writer>> children_;
    std::weak_ptr<Writer> parent_;
    NodeInfo nodeInfo_;
    bool isCollection_ = false;
    std::shared_ptr<detail::Arena> arena_; // the tree's children's memory, made with the first child
};

template <typename Map, typename F>
void Writer::writeMap(
    const Map &map,
    F &&valueWritingClosure,
    const NodeInfo &keyNodeInfo,
    const NodeInfo &valueNodeInfo,
    bool isFlattened) {
    const auto *entries = clientruntime::detail::presentValue(map);
    if (entries == nullptr) {
        return;
    }
    std::shared_ptr<Writer> parent;
    Writer *owner = this;
    NodeInfo entryName("entry");
    if (isFlattened) {
        parent = parent_.lock();
        if (!parent) {
            return;
        }
        owner = parent.get();
        entryName = NodeInfo(nodeInfo_.name());
    }
    owner->isCollection_ = true;
    for (const auto &[key, value] : *entries) {
        const std::shared_ptr<Writer> entry = (*owner)[entryName];
        (*entry)[keyNodeInfo]->writeString(key);
        std::invoke(valueWritingClosure, value, *(*entry)[valueNodeInfo]);
    }
}

template <typename List, typename F>
void Writer::writeList(const List &list, F &&memberWritingClosure, const NodeInfo &memberNodeInfo, bool isFlattened) {
    const auto *elements = clientruntime::detail::presentValue(list);
    if (elements == nullptr) {
        return;
    }
    std::shared_ptr<Writer> parent;
    Writer *owner = this;
    NodeInfo memberName = memberNodeInfo;
    if (isFlattened) {
        parent = parent_.lock();
        if (!parent || nodeInfo_.name().empty()) {
            return;
        }
        owner = parent.get();
        memberName = NodeInfo(nodeInfo_.name(), memberNodeInfo.location(), memberNodeInfo.namespaceDef());
    }
    owner->isCollection_ = true;
    for (const auto &element : *elements) {
        std::invoke(memberWritingClosure, element, *(*owner)[memberName]);
    }
}

static_assert(WrenfoldWriter<Writer>);

} // namespace clientruntime::xml
