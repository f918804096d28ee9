#pragma once

#include "clientruntime/Data.h"
#include "clientruntime/Document.h"
#include "clientruntime/Instant.h"
#include "clientruntime/RawValueEnumeration.h"
#include "clientruntime/TimestampFormat.h"
#include "clientruntime/WrenfoldWriter.h"
#include "clientruntime/json/JSONNode.h"
#include "clientruntime/json/NodeInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace clientruntime::json {

// A node of a JSON body being written: a tree of writers, owned from the root (each child holds its parent
// weakly), turned into text only by data(). A present value replaces the node's value; an absent one leaves the
// node as it was.
class Writer : public std::enable_shared_from_this<Writer> {
public:
    using NodeInfo = json::NodeInfo;

    // A root writer without a value.
    explicit Writer(NodeInfo nodeInfo);
    Writer(NodeInfo nodeInfo, std::weak_ptr<Writer> parent);

    [[nodiscard]] const NodeInfo &nodeInfo() const { return nodeInfo_; }
    // None until something is written.
    [[nodiscard]] const std::optional<JSONNode> &jsonNode() const { return jsonNode_; }
    [[nodiscard]] const std::vector<std::shared_ptr<Writer>> &children() const { return children_; }
    [[nodiscard]] std::shared_ptr<Writer> parent() const { return parent_.lock(); }

    // Makes this node an object (whatever it held) and gives its first child of that name, appended when new.
    [[nodiscard]] std::shared_ptr<Writer> operator[](const NodeInfo &nodeInfo);

    void writeBool(std::optional<bool> value);
    void writeString(std::optional<std::string> value);
    void writeDouble(std::optional<double> value);
    // As the double of the float's shortest text, so that 0.1f is written 0.1.
    void writeFloat(std::optional<float> value);
    void writeInt(std::optional<std::int64_t> value);
    void writeInt8(std::optional<std::int8_t> value);
    void writeInt16(std::optional<std::int16_t> value);
    void writeUInt8(std::optional<std::uint8_t> value);
    // Standard base64 text, padded, without line breaks.
    void writeData(const std::optional<Data> &value);
    // By its type: lists as arrays and maps as objects of their members, timestamps as dateTime text, numbers and
    // the rest as their values, the null document as null. Throws DocumentError::invalidJSONData for a document of
    // any other type, and passes on the document's own failures.
    void writeDocument(const std::optional<Document> &value);
    // epochSeconds as a number; dateTime and httpDate as the formatter's text.
    void writeTimestamp(std::optional<Instant> value, TimestampFormat format);
    template <RawValueEnumeration E> void writeEnum(const std::optional<E> &value);
    // Makes this node an object and writes each entry's value into the member of its key.
    template <typename Map, typename F>
    void writeMap(const Map &map, F &&valueWritingClosure, const NodeInfo &, const NodeInfo &, bool);
    // Makes this node an array and writes each element into a new child named "" (after any children it has).
    template <typename List, typename F>
    void writeList(const List &list, F &&memberWritingClosure, const NodeInfo &, bool);
    void writeNull();

    // The compact JSON text of the tree below this writer, every "/" written "\/". Members and elements to which
    // nothing was written are first removed from the tree (a writer with nothing written is "null"). Throws
    // WriterError::invalidType for an object holding one name twice (a list and members written into one node)
    // and for a string that is not UTF-8.
    [[nodiscard]] Data data();

private:
    std::shared_ptr<Writer> appendChild(NodeInfo nodeInfo);
    void writeNumber(JSONNode::Number number);

    NodeInfo nodeInfo_;
    std::optional<JSONNode> jsonNode_;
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
    jsonNode_ = JSONNode::object();
    // A map's keys are distinct: into a node without members they go without a search.
    const bool fresh = children_.empty();
    for (const auto &[key, value] : *entries) {
        const std::shared_ptr<Writer> child = fresh ? appendChild(NodeInfo(key)) : (*this)[NodeInfo(key)];
        std::invoke(valueWritingClosure, value, *child);
    }
}

template <typename List, typename F>
void Writer::writeList(const List &list, F &&memberWritingClosure, const NodeInfo &, bool) {
    const auto *elements = clientruntime::detail::presentValue(list);
    if (elements == nullptr) {
        return;
    }
    jsonNode_ = JSONNode::array();
    for (const auto &element : *elements) {
        std::invoke(memberWritingClosure, element, *appendChild(NodeInfo()));
    }
}

static_assert(WrenfoldWriter<Writer>);

} // namespace clientruntime::json
