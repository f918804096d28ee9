#pragma once

#include "clientruntime/ByteStream.h"
#include "clientruntime/Data.h"
#include "clientruntime/Document.h"
#include "clientruntime/Instant.h"
#include "clientruntime/RawValueEnumeration.h"
#include "clientruntime/TimestampFormat.h"
#include "clientruntime/WrenfoldReader.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace clientruntime {

namespace detail {

template <typename W> struct ProbeWritingClosure {
    void operator()(const int &, W &) const {}
};

template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};

// The value |value| stands for: what an optional holds (null when it holds nothing), or the value itself. Lists and
// maps reach a writer both ways: as an optional member, and as the element of an outer list or map.
template <typename V> auto presentValue(const V &value) {
    if constexpr (IsOptional<V>::value) {
        return value ? &*value : nullptr;
    } else {
        return &value;
    }
}

} // namespace detail

// A node of a message being written, of one wire format. Generated serialisers fill a tree of them from the root
// (made from its NodeInfo, held by a shared_ptr) and then ask the root for data(). An absent value written through
// any write operation leaves the node as it was; only writeNull() writes a null (a format without one ignores
// it). Writing closures take a value (often an optional) and a W&; the map and list writes apply theirs to child
// nodes of the same type.
//
//   W(nodeInfo)                          a root writer
//   data()                               the bytes of the tree written so far
//   writer[nodeInfo]                     the child of that name
//   write<Kind>(optional value)          Bool, String, Double, Float, Int (64 bits), Int8, Int16, UInt8, Data,
//                                        Document (a format without documents ignores them)
//   writeTimestamp(optional instant, format)
//   writeEnum(optional enumeration)      for an IntegerRawValueEnumeration or StringRawValueEnumeration
//   writeMap(map, valueWritingClosure, keyNodeInfo, valueNodeInfo, isFlattened)
//   writeList(list, memberWritingClosure, memberNodeInfo, isFlattened)
//   writeNull()
//
// writeMap and writeList take a std::map<std::string, T> or std::vector<T>, or an optional of one.
template <typename W>
concept WrenfoldWriter = std::constructible_from<W, typename W::NodeInfo> && requires(
    W &writer, const typename W::NodeInfo &nodeInfo, TimestampFormat format, detail::ProbeWritingClosure<W> closure) {
    { writer.data() } -> std::same_as<Data>;
    { writer[nodeInfo] } -> std::same_as<std::shared_ptr<W>>;
    writer.writeBool(std::optional<bool>());
    writer.writeString(std::optional<std::string>());
    writer.writeDouble(std::optional<double>());
    writer.writeFloat(std::optional<float>());
    writer.writeInt(std::optional<std::int64_t>());
    writer.writeInt8(std::optional<std::int8_t>());
    writer.writeInt16(std::optional<std::int16_t>());
    writer.writeUInt8(std::optional<std::uint8_t>());
    writer.writeData(std::optional<Data>());
    writer.writeDocument(std::optional<Document>());
    writer.writeTimestamp(std::optional<Instant>(), format);
    writer.writeEnum(std::optional<detail::ProbeIntegerEnumeration>());
    writer.writeEnum(std::optional<detail::ProbeStringEnumeration>());
    writer.writeMap(std::optional<std::map<std::string, int>>(), closure, nodeInfo, nodeInfo, false);
    writer.writeList(std::optional<std::vector<int>>(), closure, nodeInfo, false);
    writer.writeNull();
};

// The bytes of |value| written by |writingClosure| into a new root writer of |rootNodeInfo|; a failure of the
// closure or of data() passes through, and no bytes come back.
template <WrenfoldWriter W, typename T, typename F>
Data write(const T &value, const typename W::NodeInfo &rootNodeInfo, F &&writingClosure) {
    const auto root = std::make_shared<W>(rootNodeInfo);
    std::invoke(writingClosure, value, *root);
    return root->data();
}

// |value| written by |writingClosure| into |writer|.
template <WrenfoldWriter W, typename T, typename F> void write(W &writer, const T &value, F &&writingClosure) {
    std::invoke(writingClosure, value, writer);
}

// A stream body is never written into a node tree: nothing happens.
template <WrenfoldWriter W> void write(W &, const std::optional<ByteStream> &) {}

} // namespace clientruntime
