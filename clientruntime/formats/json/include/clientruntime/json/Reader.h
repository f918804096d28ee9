#pragma once

#include "clientruntime/ChildReads.h"
#include "clientruntime/Data.h"
#include "clientruntime/Document.h"
#include "clientruntime/Instant.h"
#include "clientruntime/RawValueEnumeration.h"
#include "clientruntime/ReaderError.h"
#include "clientruntime/TimestampFormat.h"
#include "clientruntime/WrenfoldReader.h"
#include "clientruntime/json/JSONNode.h"
#include "clientruntime/json/NodeInfo.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clientruntime::json {

namespace detail {
class TreeBuilder;
}

// A node of a parsed JSON body: the whole body is parsed at once into a tree of readers, owned from the root (each
// child holds its parent weakly), which reads never change. Reads of a kind the node does not hold give nothing;
// only the map and list reads throw, with their closures' errors.
class Reader : public std::enable_shared_from_this<Reader> {
public:
    using NodeInfo = json::NodeInfo;

    // Arrays and objects nested deeper than this fail from().
    static constexpr std::size_t kMaxNestingDepth = 512;

    // A node without children; for the tree's own use and for detached readers.
    Reader(NodeInfo nodeInfo, std::optional<JSONNode> jsonNode, std::weak_ptr<const Reader> parent);

    // The root of |data|: without a node for empty data; an empty object for text that is not JSON (so that every
    // member reads as absent). Throws ReaderError::invalidType for arrays and objects nested deeper than
    // kMaxNestingDepth.
    [[nodiscard]] static std::shared_ptr<Reader> from(const Data &data);

    [[nodiscard]] const NodeInfo &nodeInfo() const { return nodeInfo_; }
    // None for a node that is not in the document.
    [[nodiscard]] const std::optional<JSONNode> &jsonNode() const { return jsonNode_; }
    // The members of an object (in the parser's order) or the elements of an array (named "").
    [[nodiscard]] const std::vector<std::shared_ptr<Reader>> &children() const { return children_; }
    // The parent reader, while it lives; none at the root.
    [[nodiscard]] std::shared_ptr<const Reader> parent() const { return parent_.lock(); }

    // Present and not null.
    [[nodiscard]] bool hasContent() const;

    // The first child of that name (compared under Unicode canonical equivalence); when there is none, a new reader
    // of that name without a node, hung below this one but not among its children.
    [[nodiscard]] std::shared_ptr<Reader> operator[](const NodeInfo &nodeInfo) const;
    // The same for a member name given as text: found without making a NodeInfo of it first.
    [[nodiscard]] std::shared_ptr<Reader> operator[](std::string_view name) const;
    [[nodiscard]] std::shared_ptr<Reader> operator[](const char *name) const { return (*this)[std::string_view(name)]; }
    [[nodiscard]] std::shared_ptr<Reader> operator[](const std::string &name) const {
        return (*this)[std::string_view(name)];
    }

    // A string node.
    [[nodiscard]] std::optional<std::string> readStringIfPresent() const;
    // A number node whose integer value (a fraction cut toward zero) lies in the type's range; nothing for a number
    // outside it or not finite.
    [[nodiscard]] std::optional<std::int8_t> readInt8IfPresent() const;
    [[nodiscard]] std::optional<std::int16_t> readInt16IfPresent() const;
    [[nodiscard]] std::optional<std::int64_t> readIntIfPresent() const;
    // The nearest value to a number node, or the strings "NaN", "Infinity" and "-Infinity".
    [[nodiscard]] std::optional<float> readFloatIfPresent() const;
    [[nodiscard]] std::optional<double> readDoubleIfPresent() const;
    // A boolean node (never a number).
    [[nodiscard]] std::optional<bool> readBoolIfPresent() const;
    // A string node holding standard base64 with its padding.
    [[nodiscard]] std::optional<Data> readDataIfPresent() const;
    // Any present node as a document (numbers as DoubleDocument, null as NullDocument).
    [[nodiscard]] std::optional<Document> readDocumentIfPresent() const;
    // The case of a number node's integer value (as readIntIfPresent), or of a string node's text.
    template <RawValueEnumeration E> [[nodiscard]] std::optional<E> readEnumIfPresent() const;
    // A string node's text in |format|, or a number node's decimal text (so only epochSeconds reads numbers).
    [[nodiscard]] std::optional<Instant> readTimestampIfPresent(TimestampFormat format) const;
    // An object's members read by |valueReadingClosure|: a member that is null and reads as requiredValueNotPresent
    // is left out; requiredValueNotPresent from any other member, and every other error, fails the whole read. The
    // node infos and the flag are not used by JSON.
    template <typename F>
    [[nodiscard]] std::optional<std::map<std::string, ReadingResult<F, Reader>>> readMapIfPresent(
        F &&valueReadingClosure, const NodeInfo &keyNodeInfo, const NodeInfo &valueNodeInfo, bool isFlattened) const;
    // An array's elements read by |memberReadingClosure|; the first error fails the whole read (wrap the closure in
    // optionalFormOf for a list whose elements may be null).
    template <typename F>
    [[nodiscard]] std::optional<std::vector<ReadingResult<F, Reader>>>
    readListIfPresent(F &&memberReadingClosure, const NodeInfo &memberNodeInfo, bool isFlattened) const;
    // Nothing for an absent node, true for null, false for any other node.
    [[nodiscard]] std::optional<bool> readNullIfPresent() const;

private:
    friend class detail::TreeBuilder;

    [[nodiscard]] bool is(JSONNode::Kind kind) const { return jsonNode_ && jsonNode_->kind() == kind; }
    // The first child named |name| (as operator[] compares), or none.
    [[nodiscard]] const std::shared_ptr<Reader> *findChild(std::string_view name) const;

    NodeInfo nodeInfo_;
    std::optional<JSONNode> jsonNode_;
    std::vector<std::shared_ptr<Reader>> children_;
    std::weak_ptr<const Reader> parent_;
    bool asciiName_;
};

template <RawValueEnumeration E> std::optional<E> Reader::readEnumIfPresent() const {
    return readEnumeration<E>(*this);
}

template <typename F>
std::optional<std::map<std::string, ReadingResult<F, Reader>>>
Reader::readMapIfPresent(F &&valueReadingClosure, const NodeInfo &, const NodeInfo &, bool) const {
    if (!is(JSONNode::Kind::object)) {
        return std::nullopt;
    }
    return clientruntime::detail::mapOfChildren(
        children_, valueReadingClosure, [](const Reader &child) -> const std::string & {
            return child.nodeInfo_.name;
        });
}

template <typename F>
std::optional<std::vector<ReadingResult<F, Reader>>>
Reader::readListIfPresent(F &&memberReadingClosure, const NodeInfo &, bool) const {
    if (!is(JSONNode::Kind::array)) {
        return std::nullopt;
    }
    return clientruntime::detail::listOfChildren<Reader>(children_, memberReadingClosure);
}

static_assert(WrenfoldReader<Reader>);

} // namespace clientruntime::json
