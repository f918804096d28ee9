#pragma once

#include "clientruntime/Data.h"
#include "clientruntime/Document.h"
#include "clientruntime/Instant.h"
#include "clientruntime/RawValueEnumeration.h"
#include "clientruntime/ReaderError.h"
#include "clientruntime/TimestampFormat.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace clientruntime {

// What a reading closure, called with a reader of type R, gives.
template <typename F, typename R> using ReadingResult = std::remove_cvref_t<std::invoke_result_t<F &, const R &>>;

namespace detail {

// Stand-ins with which the concepts check the templated requirements of readers and writers.
struct ProbeIntegerEnumeration {
    [[nodiscard]] int rawValue() const { return 0; }
    [[nodiscard]] static std::optional<ProbeIntegerEnumeration> fromRawValue(int) { return std::nullopt; }
};
struct ProbeStringEnumeration {
    [[nodiscard]] std::string_view rawValue() const { return {}; }
    [[nodiscard]] static std::optional<ProbeStringEnumeration> fromRawValue(std::string_view) { return std::nullopt; }
};
template <typename R> struct ProbeReadingClosure {
    int operator()(const R &) const { return 0; }
};

} // namespace detail

// A node of a parsed message, of one wire format. Generated deserialisers walk a tree of them: the subscript gives
// the child of a name (a node without content when there is none), and every read gives a value, an absent result
// (the node is missing or holds nothing of that kind) or throws where the format says so. Reading closures take
// a const R& and give a value; the map and list reads apply theirs to child nodes of the same type.
//
//   R::NodeInfo                          how the format names a node (a member name; XML: name, prefix, location)
//   R::from(data)                        the root of a parsed buffer
//   hasContent()                         whether the node holds a value
//   reader[nodeInfo]                     the child of that name
//   read<Kind>IfPresent()                String, Int8, Int16, Int (64 bits), Float, Double, Bool, Data, Document
//   readEnumIfPresent<E>()               for an IntegerRawValueEnumeration or StringRawValueEnumeration
//   readTimestampIfPresent(format)
//   readMapIfPresent(valueReadingClosure, keyNodeInfo, valueNodeInfo, isFlattened)
//   readListIfPresent(memberReadingClosure, memberNodeInfo, isFlattened)
//   readNullIfPresent()                  true for an explicit null, false for another value
//
// The node infos and the flag of maps and lists describe how a format without native maps and lists (XML) lays
// them out; the others ignore them. The default operations below (the required forms, readFrom, read,
// readIfPresent) are the same for every format.
template <typename R>
concept WrenfoldReader = requires(
    const R &reader,
    const Data &data,
    const typename R::NodeInfo &nodeInfo,
    TimestampFormat format,
    detail::ProbeReadingClosure<R> closure) {
    { R::from(data) } -> std::same_as<std::shared_ptr<R>>;
    { reader.hasContent() } -> std::same_as<bool>;
    { reader[nodeInfo] } -> std::same_as<std::shared_ptr<R>>;
    { reader.readStringIfPresent() } -> std::same_as<std::optional<std::string>>;
    { reader.readInt8IfPresent() } -> std::same_as<std::optional<std::int8_t>>;
    { reader.readInt16IfPresent() } -> std::same_as<std::optional<std::int16_t>>;
    { reader.readIntIfPresent() } -> std::same_as<std::optional<std::int64_t>>;
    { reader.readFloatIfPresent() } -> std::same_as<std::optional<float>>;
    { reader.readDoubleIfPresent() } -> std::same_as<std::optional<double>>;
    { reader.readBoolIfPresent() } -> std::same_as<std::optional<bool>>;
    { reader.readDataIfPresent() } -> std::same_as<std::optional<Data>>;
    { reader.readDocumentIfPresent() } -> std::same_as<std::optional<Document>>;
    {
        reader.template readEnumIfPresent<detail::ProbeIntegerEnumeration>()
        } -> std::same_as<std::optional<detail::ProbeIntegerEnumeration>>;
    {
        reader.template readEnumIfPresent<detail::ProbeStringEnumeration>()
        } -> std::same_as<std::optional<detail::ProbeStringEnumeration>>;
    { reader.readTimestampIfPresent(format) } -> std::same_as<std::optional<Instant>>;
    {
        reader.readMapIfPresent(closure, nodeInfo, nodeInfo, false)
        } -> std::same_as<std::optional<std::map<std::string, int>>>;
    { reader.readListIfPresent(closure, nodeInfo, false) } -> std::same_as<std::optional<std::vector<int>>>;
    { reader.readNullIfPresent() } -> std::same_as<std::optional<bool>>;
};

namespace detail {

template <typename T> T required(std::optional<T> value) {
    if (!value) {
        throw ReaderError::requiredValueNotPresent();
    }
    return std::move(*value);
}

} // namespace detail

// Parses |data| and gives what |readingClosure| reads from the root; failures of either pass through.
template <WrenfoldReader R, typename F> ReadingResult<F, R> readFrom(const Data &data, F &&readingClosure) {
    const std::shared_ptr<R> root = R::from(data);
    return std::invoke(readingClosure, std::as_const(*root));
}

// What |readingClosure| reads from |reader|.
template <WrenfoldReader R, typename F> ReadingResult<F, R> read(const R &reader, F &&readingClosure) {
    return std::invoke(readingClosure, reader);
}

// What |readingClosure| reads from |reader|; absent when it throws requiredValueNotPresent. Every other error
// passes through.
template <WrenfoldReader R, typename F>
std::optional<ReadingResult<F, R>> readIfPresent(const R &reader, F &&readingClosure) {
    try {
        return std::invoke(readingClosure, reader);
    } catch (const ReaderError &error) {
        if (error.errorCase() != ReaderError::Case::requiredValueNotPresent) {
            throw;
        }
        return std::nullopt;
    }
}

// The required forms: the read of that kind, throwing ReaderError::requiredValueNotPresent when it is absent.
template <WrenfoldReader R> std::string readString(const R &reader) {
    return detail::required(reader.readStringIfPresent());
}
template <WrenfoldReader R> std::int8_t readInt8(const R &reader) {
    return detail::required(reader.readInt8IfPresent());
}
template <WrenfoldReader R> std::int16_t readInt16(const R &reader) {
    return detail::required(reader.readInt16IfPresent());
}
template <WrenfoldReader R> std::int64_t readInt(const R &reader) {
    return detail::required(reader.readIntIfPresent());
}
template <WrenfoldReader R> float readFloat(const R &reader) {
    return detail::required(reader.readFloatIfPresent());
}
template <WrenfoldReader R> double readDouble(const R &reader) {
    return detail::required(reader.readDoubleIfPresent());
}
template <WrenfoldReader R> bool readBool(const R &reader) {
    return detail::required(reader.readBoolIfPresent());
}
template <WrenfoldReader R> Data readData(const R &reader) {
    return detail::required(reader.readDataIfPresent());
}
template <WrenfoldReader R> Document readDocument(const R &reader) {
    return detail::required(reader.readDocumentIfPresent());
}
template <RawValueEnumeration E, WrenfoldReader R> E readEnum(const R &reader) {
    return detail::required(reader.template readEnumIfPresent<E>());
}
template <WrenfoldReader R> Instant readTimestamp(const R &reader, TimestampFormat format) {
    return detail::required(reader.readTimestampIfPresent(format));
}
template <WrenfoldReader R, typename F>
std::map<std::string, ReadingResult<F, R>> readMap(
    const R &reader,
    F &&valueReadingClosure,
    const typename R::NodeInfo &keyNodeInfo,
    const typename R::NodeInfo &valueNodeInfo,
    bool isFlattened) {
    return detail::required(reader.readMapIfPresent(valueReadingClosure, keyNodeInfo, valueNodeInfo, isFlattened));
}
template <WrenfoldReader R, typename F>
std::vector<ReadingResult<F, R>>
readList(const R &reader, F &&memberReadingClosure, const typename R::NodeInfo &memberNodeInfo, bool isFlattened) {
    return detail::required(reader.readListIfPresent(memberReadingClosure, memberNodeInfo, isFlattened));
}
template <WrenfoldReader R> bool readNull(const R &reader) {
    return detail::required(reader.readNullIfPresent());
}

} // namespace clientruntime
