#pragma once

#include "clientruntime/Data.h"
#include "clientruntime/Document.h"
#include "clientruntime/Instant.h"
#include "clientruntime/RawValueEnumeration.h"
#include "clientruntime/TimestampFormat.h"
#include "clientruntime/WrenfoldWriter.h"
#include "clientruntime/cbor/NodeInfo.h"

#include "runtimekit/CBORType.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace clientruntime::cbor {

// A node of a CBOR body being written: a tree of writers holding CBORType values, owned from the root (each child
// holds its parent weakly), encoded only by data(). A present value replaces the node's value; an absent one
// leaves the node as it was.
class Writer : public std::enable_shared_from_this<Writer> {
public:
    using NodeInfo = cbor::NodeInfo;

    // A root writer without a value.
    explicit Writer(NodeInfo nodeInfo);
    Writer(NodeInfo nodeInfo, std::weak_ptr<Writer> parent);

    [[nodiscard]] const NodeInfo &nodeInfo() const { return nodeInfo_; }
    [[nodiscard]] const std::optional<runtimekit::CBORType> &cborValue() const { return cborValue_; }
    [[nodiscard]] const std::vector<std::shared_ptr<Writer>> &children() const { return children_; }
    [[nodiscard]] std::shared_ptr<Writer> parent() const { return parent_.lock(); }

    // The first child of that name, appended when new.
    [[nodiscard]] std::shared_ptr<Writer> operator[](const NodeInfo &nodeInfo);

    void writeBool(std::optional<bool> value);
    void writeString(std::optional<std::string> value);
    void writeDouble(std::optional<double> value);
    // Widened to a double, exactly.
    void writeFloat(std::optional<float> value);
    void writeInt(std::optional<std::int64_t> value);
    void writeInt8(std::optional<std::int8_t> value);
    void writeInt16(std::optional<std::int16_t> value);
    void writeUInt8(std::optional<std::uint8_t> value);
    void writeData(std::optional<Data> value);
    // CBOR carries no documents here: nothing is written.
    void writeDocument(const std::optional<Document> &value);
    // A tag-1 date for epochSeconds. Throws WriterError::invalidType "Only .epochSeconds timestamp format is
    // supported!" for a present instant in any other format, and leaves the node as it was.
    void writeTimestamp(std::optional<Instant> value, TimestampFormat format);
    template <RawValueEnumeration E> void writeEnum(const std::optional<E> &value);
    // A definite map of the entries' values, each written into the child of its key; an entry whose value writes
    // nothing is left out. A failing closure leaves the node's value as it was.
    template <typename Map, typename F>
    void writeMap(const Map &map, F &&valueWritingClosure, const NodeInfo &, const NodeInfo &, bool);
    // A definite array of the elements, each written into a new writer named |memberNodeInfo| below this one (not
    // among its children); an element that writes nothing is left out. A failing closure leaves the node's value as
    // it was.
    template <typename List, typename F>
    void writeList(const List &list, F &&memberWritingClosure, const NodeInfo &memberNodeInfo, bool);
    void writeNull();

    // The value of the tree below this writer: its own value; else, when it has children, a map of those of its
    // children that give one; else none.
    [[nodiscard]] std::optional<runtimekit::CBORType> subtreeValue() const;

    // The encoding of the tree: a node's value where it has one, else an indefinite-length map of its children in
    // the order they were first addressed (those with neither a value nor children left out). Throws the encoder's
    // CommonRunTimeError when it cannot be made.
    [[nodiscard]] Data data() const;

private:
    NodeInfo nodeInfo_;
    std::optional<runtimekit::CBORType> cborValue_;
    std::vector<std::shared_ptr<Writer>> children_;
    std::weak_ptr<Writer> parent_;
};

template <RawValueEnumeration E> void Writer::writeEnum(const std::optional<E> &value) {
    writeEnumeration(*this, value);
}

template <typename Map, typename F>
void Writer::writeMap(const Map &map, F &&valueWritingClosure, const NodeInfo &, const NodeInfo &, bool) {
    const auto *entries = clientruntime::detail::presentValue(map);
    if (entries == nullptr) {
        return;
    }
    runtimekit::CBORType::Map written;
    for (const auto &[key, value] : *entries) {
        const std::shared_ptr<Writer> child = (*this)[key];
        std::invoke(valueWritingClosure, value, *child);
        if (std::optional<runtimekit::CBORType> subtree = child->subtreeValue()) {
            written.insert_or_assign(key, std::move(*subtree));
        }
    }
    cborValue_ = runtimekit::CBORType::map(std::move(written));
}

template <typename List, typename F>
void Writer::writeList(const List &list, F &&memberWritingClosure, const NodeInfo &memberNodeInfo, bool) {
    const auto *elements = clientruntime::detail::presentValue(list);
    if (elements == nullptr) {
        return;
    }
    runtimekit::CBORType::Array written;
    for (const auto &element : *elements) {
        const auto writer = std::make_shared<Writer>(memberNodeInfo, weak_from_this());
        std::invoke(memberWritingClosure, element, *writer);
        if (std::optional<runtimekit::CBORType> subtree = writer->subtreeValue()) {
            written.push_back(std::move(*subtree));
        }
    }
    cborValue_ = runtimekit::CBORType::array(std::move(written));
}

static_assert(WrenfoldWriter<Writer>);

} // namespace clientruntime::cbor
