#pragma once

#include "clientruntime/WrenfoldWriter.h"

#include <optional>
#include <type_traits>

namespace clientruntime {

// The writing closures of scalars: WritingClosures::writeString<json::Writer> writes an optional text into a
// writer. There is none for the unsigned 8-bit integer.
struct WritingClosures {
    WritingClosures() = delete;

    template <WrenfoldWriter W> static void writeString(const std::optional<std::string> &value, W &writer) {
        writer.writeString(value);
    }
    template <WrenfoldWriter W> static void writeBool(const std::optional<bool> &value, W &writer) {
        writer.writeBool(value);
    }
    template <WrenfoldWriter W> static void writeInt(const std::optional<std::int64_t> &value, W &writer) {
        writer.writeInt(value);
    }
    template <WrenfoldWriter W> static void writeInt8(const std::optional<std::int8_t> &value, W &writer) {
        writer.writeInt8(value);
    }
    template <WrenfoldWriter W> static void writeInt16(const std::optional<std::int16_t> &value, W &writer) {
        writer.writeInt16(value);
    }
    template <WrenfoldWriter W> static void writeDouble(const std::optional<double> &value, W &writer) {
        writer.writeDouble(value);
    }
    template <WrenfoldWriter W> static void writeFloat(const std::optional<float> &value, W &writer) {
        writer.writeFloat(value);
    }
    template <WrenfoldWriter W> static void writeData(const std::optional<Data> &value, W &writer) {
        writer.writeData(value);
    }
    template <WrenfoldWriter W> static void writeDocument(const std::optional<Document> &value, W &writer) {
        writer.writeDocument(value);
    }
};

// The writing closure of an enumeration E: WritingClosureBox<E>::write<json::Writer>.
template <RawValueEnumeration E> struct WritingClosureBox {
    template <WrenfoldWriter W> static void write(const std::optional<E> &value, W &writer) { writer.writeEnum(value); }
};

// Closures that write a map, a list or a timestamp with the arguments given here (copied into the closure). The
// map and list closures take the map or list itself or an optional of it.
template <WrenfoldWriter W, typename F>
auto mapWritingClosure(
    F valueWritingClosure, typename W::NodeInfo keyNodeInfo, typename W::NodeInfo valueNodeInfo, bool isFlattened) {
    return [=](const auto &map, W &writer) {
        writer.writeMap(map, valueWritingClosure, keyNodeInfo, valueNodeInfo, isFlattened);
    };
}
template <WrenfoldWriter W, typename F>
auto listWritingClosure(F memberWritingClosure, typename W::NodeInfo memberNodeInfo, bool isFlattened) {
    return
        [=](const auto &list, W &writer) { writer.writeList(list, memberWritingClosure, memberNodeInfo, isFlattened); };
}
template <WrenfoldWriter W> auto timestampWritingClosure(TimestampFormat format) {
    return [format](const std::optional<Instant> &value, W &writer) { writer.writeTimestamp(value, format); };
}

// |writingClosure| for a present value (handed on as the optional it came in); an absent value writes an explicit
// null. The member closure of a sparse list, whose absent elements stay in place as nulls.
template <WrenfoldWriter W, typename F> auto sparseFormOf(F writingClosure) {
    return [writingClosure](const auto &value, W &writer) {
        if (!value) {
            writer.writeNull();
        } else if constexpr (std::is_invocable_v<const F &, decltype(value), W &>) {
            std::invoke(writingClosure, value, writer);
        } else {
            std::invoke(writingClosure, *value, writer);
        }
    };
}

} // namespace clientruntime
