#pragma once

#include "clientruntime/Data.h"
#include "clientruntime/Document.h"
#include "clientruntime/Instant.h"
#include "clientruntime/ReaderError.h"
#include "clientruntime/TimestampFormat.h"
#include "clientruntime/WrenfoldReader.h"
#include "clientruntime/json/Reader.h"
#include "clientruntime/json/Writer.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The value reads and writes of the JSON 1.1 clients: each member kind read from its node, where a node of another
// kind reads as absent; and the element readers of lists and maps, which throw ReaderError::requiredValueNotPresent
// where the element is missing or of another kind.
namespace clients::runners {

// Member reads. A string is a JSON string only; an integer any finite JSON number within the 64-bit range, its
// fraction cut; a Boolean true or false only; a timestamp a number or numeric text of epoch seconds within the
// years 0001 to 9999; bytes base64 text; an enumeration a string through its raw-value constructor.
[[nodiscard]] std::optional<std::string> readString(const clientruntime::json::Reader &reader);
[[nodiscard]] std::optional<std::int64_t> readInt(const clientruntime::json::Reader &reader);
[[nodiscard]] std::optional<bool> readBool(const clientruntime::json::Reader &reader);
[[nodiscard]] std::optional<double> readDouble(const clientruntime::json::Reader &reader);
[[nodiscard]] std::optional<clientruntime::Instant> readTimestamp(const clientruntime::json::Reader &reader);
[[nodiscard]] std::optional<clientruntime::Data> readData(const clientruntime::json::Reader &reader);
[[nodiscard]] std::optional<clientruntime::Document> readDocument(const clientruntime::json::Reader &reader);

template <typename E> [[nodiscard]] std::optional<E> readEnumeration(const clientruntime::json::Reader &reader) {
    const std::optional<std::string> text = reader.readStringIfPresent();
    if (!text) {
        return std::nullopt;
    }
    return E(*text);
}

// A structure: absent for a missing node or null; otherwise T::read of the node (whose members are all absent
// when the node is not an object).
template <typename T> [[nodiscard]] std::optional<T> readStructure(const clientruntime::json::Reader &reader) {
    // What T::read throws requiredValueNotPresent for first, without the throw: an absent member is common.
    if (!reader.hasContent()) {
        return std::nullopt;
    }
    return clientruntime::readIfPresent(reader, [](const clientruntime::json::Reader &node) { return T::read(node); });
}

// A structure sent back by a later request: absent for a missing node or null, otherwise T::read of the node with
// its failures passed on, so that a record which does not read is never taken, and so never written back, as
// absent.
template <typename T> [[nodiscard]] std::optional<T> readStrictStructure(const clientruntime::json::Reader &reader) {
    if (!reader.hasContent()) {
        return std::nullopt;
    }
    return T::read(reader);
}

// A list: absent unless the node is an array; each element through |elementReader|, whose failure fails the list.
template <typename F> [[nodiscard]] auto readList(const clientruntime::json::Reader &reader, F &&elementReader) {
    return reader.readListIfPresent(std::forward<F>(elementReader), clientruntime::json::NodeInfo("member"), false);
}

// A map: absent unless the node is an object; each member value through |valueReader|; a null member is left out,
// any other failure fails the map.
template <typename F> [[nodiscard]] auto readMap(const clientruntime::json::Reader &reader, F &&valueReader) {
    return reader.readMapIfPresent(
        std::forward<F>(valueReader),
        clientruntime::json::NodeInfo("key"),
        clientruntime::json::NodeInfo("value"),
        false);
}

// The value, or ReaderError::requiredValueNotPresent.
template <typename T> [[nodiscard]] T required(std::optional<T> value) {
    if (!value) {
        throw clientruntime::ReaderError::requiredValueNotPresent();
    }
    return std::move(*value);
}

// Element readers: the element as its kind, or ReaderError::requiredValueNotPresent (null, or another kind).
[[nodiscard]] std::string readRequiredString(const clientruntime::json::Reader &reader);
template <typename E> [[nodiscard]] E readRequiredEnumeration(const clientruntime::json::Reader &reader) {
    return required(readEnumeration<E>(reader));
}

// Member writes: nothing for an absent value. A timestamp as a number of epoch seconds, fraction kept; bytes as
// base64 text; an enumeration as its raw value.
void writeString(clientruntime::json::Writer &writer, const std::optional<std::string> &value);
void writeInt(clientruntime::json::Writer &writer, std::optional<std::int64_t> value);
void writeBool(clientruntime::json::Writer &writer, std::optional<bool> value);
void writeDouble(clientruntime::json::Writer &writer, std::optional<double> value);
void writeTimestamp(clientruntime::json::Writer &writer, std::optional<clientruntime::Instant> value);
void writeData(clientruntime::json::Writer &writer, const std::optional<clientruntime::Data> &value);
void writeDocument(clientruntime::json::Writer &writer, const std::optional<clientruntime::Document> &value);

// Whether a member is to be written: an absent optional writes nothing, so its writer needs no node for it.
template <typename T> [[nodiscard]] constexpr bool isPresent(const T &) {
    return true;
}
template <typename T> [[nodiscard]] constexpr bool isPresent(const std::optional<T> &value) {
    return value.has_value();
}

// Makes the node an object, so that a structure whose members are all absent is written {}.
void makeObject(clientruntime::json::Writer &writer);

template <typename E> void writeEnumeration(clientruntime::json::Writer &writer, const std::optional<E> &value) {
    if (value) {
        writer.writeString(std::string(value->rawValue()));
    }
}

template <typename T> void writeStructure(clientruntime::json::Writer &writer, const std::optional<T> &value) {
    if (value) {
        T::write(*value, writer);
    }
}

// A list as an array (an empty one as []), each element through |elementWriter|.
template <typename T, typename F>
void writeList(clientruntime::json::Writer &writer, const std::optional<std::vector<T>> &value, F &&elementWriter) {
    writer.writeList(value, std::forward<F>(elementWriter), clientruntime::json::NodeInfo("member"), false);
}
template <typename T, typename F>
void writeList(clientruntime::json::Writer &writer, const std::vector<T> &value, F &&elementWriter) {
    writer.writeList(value, std::forward<F>(elementWriter), clientruntime::json::NodeInfo("member"), false);
}

// A map as an object (an empty one as {}), each value through |valueWriter|.
template <typename T, typename F>
void writeMap(
    clientruntime::json::Writer &writer, const std::optional<std::map<std::string, T>> &value, F &&valueWriter) {
    writer.writeMap(
        value,
        std::forward<F>(valueWriter),
        clientruntime::json::NodeInfo("key"),
        clientruntime::json::NodeInfo("value"),
        false);
}
template <typename T, typename F>
void writeMap(clientruntime::json::Writer &writer, const std::map<std::string, T> &value, F &&valueWriter) {
    writer.writeMap(
        value,
        std::forward<F>(valueWriter),
        clientruntime::json::NodeInfo("key"),
        clientruntime::json::NodeInfo("value"),
        false);
}

// Element writers.
void writeStringElement(const std::string &value, clientruntime::json::Writer &writer);
void writeIntElement(std::int64_t value, clientruntime::json::Writer &writer);
void writeBoolElement(bool value, clientruntime::json::Writer &writer);
void writeDoubleElement(double value, clientruntime::json::Writer &writer);
void writeTimestampElement(clientruntime::Instant value, clientruntime::json::Writer &writer);
// The one element writer of every list of enumeration values: the raw value as a string, sdkUnknown's own text
// included; writeEnumElement<E> is the adapter that the list writers take for each enumeration.
void writeEnumElementMerged(std::string_view rawValue, clientruntime::json::Writer &writer);
template <typename E> void writeEnumElement(const E &value, clientruntime::json::Writer &writer) {
    writeEnumElementMerged(value.rawValue(), writer);
}

} // namespace clients::runners
