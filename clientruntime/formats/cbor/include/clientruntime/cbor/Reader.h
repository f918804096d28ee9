#pragma once

#include "clientruntime/ChildReads.h"
#include "clientruntime/Data.h"
#include "clientruntime/Document.h"
#include "clientruntime/Instant.h"
#include "clientruntime/RawValueEnumeration.h"
#include "clientruntime/ReaderError.h"
#include "clientruntime/TimestampFormat.h"
#include "clientruntime/WrenfoldReader.h"
#include "clientruntime/cbor/NodeInfo.h"

#include "runtimekit/CBORType.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace clientruntime::cbor {

// A node of a decoded CBOR body: the body is decoded once into one CBORType tree, and a tree of readers over it is
// built at once, owned from the root (each child holds its parent weakly). The nodes share the decoded tree: a
// child's value is the element or entry of its parent's, not a copy of it. Reads of a kind the node does not hold
// give nothing; only the map and list reads throw, with their closures' errors.
class Reader : public std::enable_shared_from_this<Reader> {
    struct Passkey {};

public:
    using NodeInfo = cbor::NodeInfo;

    // A node named |nodeInfo| over |cborValue| (null: the node is not in the body), with its children built at
    // once: an array's elements named "0", "1", ..., a map's entries named by their keys, in the map's order.
    [[nodiscard]] static std::shared_ptr<Reader>
    make(NodeInfo nodeInfo, std::shared_ptr<const runtimekit::CBORType> cborValue, std::weak_ptr<const Reader> parent);

    // The root over the first item of |data| (bytes after it are not read), or over null for empty data. The
    // decoder's failures (malformed or truncated CBOR, a map key that is not text, nesting beyond its depth) pass
    // through as its CommonRunTimeError.
    [[nodiscard]] static std::shared_ptr<Reader> from(const Data &data);

    Reader(
        Passkey,
        NodeInfo nodeInfo,
        std::shared_ptr<const runtimekit::CBORType> cborValue,
        std::weak_ptr<const Reader> parent);

    [[nodiscard]] const NodeInfo &nodeInfo() const { return nodeInfo_; }
    // Null for a node that is not in the body.
    [[nodiscard]] const runtimekit::CBORType *cborValue() const { return cborValue_.get(); }
    [[nodiscard]] const std::vector<std::shared_ptr<Reader>> &children() const { return children_; }
    [[nodiscard]] std::shared_ptr<const Reader> parent() const { return parent_.lock(); }

    // Present and not null.
    [[nodiscard]] bool hasContent() const;
    // The first child of that name; when there is none, a new reader of that name without a value, hung below
    // this one but not among its children.
    [[nodiscard]] std::shared_ptr<Reader> operator[](const NodeInfo &nodeInfo) const;

    // A text, or a byte string that is UTF-8.
    [[nodiscard]] std::optional<std::string> readStringIfPresent() const;
    // An integer within the type's range.
    [[nodiscard]] std::optional<std::int8_t> readInt8IfPresent() const;
    [[nodiscard]] std::optional<std::int16_t> readInt16IfPresent() const;
    [[nodiscard]] std::optional<std::int64_t> readIntIfPresent() const;
    // An integer or a floating-point number, converted to the nearest value.
    [[nodiscard]] std::optional<float> readFloatIfPresent() const;
    [[nodiscard]] std::optional<double> readDoubleIfPresent() const;
    [[nodiscard]] std::optional<bool> readBoolIfPresent() const;
    // A byte string, or a text of standard base64 with its padding.
    [[nodiscard]] std::optional<Data> readDataIfPresent() const;
    // CBOR carries no documents here: always nothing.
    [[nodiscard]] std::optional<Document> readDocumentIfPresent() const;
    // The case of an integer (as readIntIfPresent) or of a text (as readStringIfPresent).
    template <RawValueEnumeration E> [[nodiscard]] std::optional<E> readEnumIfPresent() const;
    // An integer or floating-point count of seconds since 1970 or a tag-1 date, whatever |format| (nothing when
    // not finite or outside the years 0001 to 9999), or a text in |format|.
    [[nodiscard]] std::optional<Instant> readTimestampIfPresent(TimestampFormat format) const;
    // A map's entries read by |valueReadingClosure|: an entry that is null and reads as requiredValueNotPresent is
    // left out; requiredValueNotPresent from any other entry, and every other error, fails the whole read. The node
    // infos and the flag are not used by CBOR.
    template <typename F>
    [[nodiscard]] std::optional<std::map<std::string, ReadingResult<F, Reader>>> readMapIfPresent(
        F &&valueReadingClosure, const NodeInfo &keyNodeInfo, const NodeInfo &valueNodeInfo, bool isFlattened) const;
    // An array's elements read by |memberReadingClosure|; the first error fails the whole read.
    template <typename F>
    [[nodiscard]] std::optional<std::vector<ReadingResult<F, Reader>>>
    readListIfPresent(F &&memberReadingClosure, const NodeInfo &memberNodeInfo, bool isFlattened) const;
    // Nothing for an absent node, true for null, false for any other value.
    [[nodiscard]] std::optional<bool> readNullIfPresent() const;

private:
    [[nodiscard]] bool is(runtimekit::CBORType::Kind kind) const { return cborValue_ && cborValue_->kind() == kind; }

    NodeInfo nodeInfo_;
    std::shared_ptr<const runtimekit::CBORType> cborValue_;
    std::vector<std::shared_ptr<Reader>> children_;
    std::weak_ptr<const Reader> parent_;
};

template <RawValueEnumeration E> std::optional<E> Reader::readEnumIfPresent() const {
    return readEnumeration<E>(*this);
}

template <typename F>
std::optional<std::map<std::string, ReadingResult<F, Reader>>>
Reader::readMapIfPresent(F &&valueReadingClosure, const NodeInfo &, const NodeInfo &, bool) const {
    if (!is(runtimekit::CBORType::Kind::map)) {
        return std::nullopt;
    }
    return clientruntime::detail::mapOfChildren(
        children_, valueReadingClosure, [](const Reader &child) -> const std::string & { return child.nodeInfo_; });
}

template <typename F>
std::optional<std::vector<ReadingResult<F, Reader>>>
Reader::readListIfPresent(F &&memberReadingClosure, const NodeInfo &, bool) const {
    if (!is(runtimekit::CBORType::Kind::array)) {
        return std::nullopt;
    }
    return clientruntime::detail::listOfChildren<Reader>(children_, memberReadingClosure);
}

static_assert(WrenfoldReader<Reader>);

} // namespace clientruntime::cbor
