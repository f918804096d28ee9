/*
 * Wraps the required and optional reads of a WrenfoldReader as callables that take nothing but a
 * const R&, the shape that readFrom and the map and list reads expect. Scalars and enumerations
 * need no further arguments, so static function templates serve them; maps, lists and timestamps
 * do, so factories return lambdas that hold those arguments. The closures nest: one made here can
 * be the value or member closure of another, and the reader calls it on child nodes. The required
 * forms go through the free read functions, which throw on absence, while the optional ones return
 * what the reader gives.
 */
#pragma once

#include "clientruntime/WrenfoldReader.h"

#include <optional>
#include <utility>

namespace clientruntime {

// The reading closures of scalars, in a required form (throwing ReaderError::requiredValueNotPresent when the value
// is absent) and an optional form (...IfPresent): ReadingClosures::readString<json::Reader> is a closure.
struct ReadingClosures {
    // Never instantiated: the struct is only a scope for static templates. Naming one with its
    // reader type gives a plain function, which decays to a pointer when passed as F.
    ReadingClosures() = delete;

    // The qualified call matters in these required forms: an unqualified readString would find
    // this member itself and recurse without end.
    template <WrenfoldReader R> static std::string readString(const R &reader) {
        return clientruntime::readString(reader);
    }
    // Absence is judged by the optional, not by its value, so a present false or 0 is returned and
    // does not throw.
    template <WrenfoldReader R> static bool readBool(const R &reader) { return clientruntime::readBool(reader); }
    template <WrenfoldReader R> static std::int64_t readInt(const R &reader) { return clientruntime::readInt(reader); }
    template <WrenfoldReader R> static std::int8_t readInt8(const R &reader) { return clientruntime::readInt8(reader); }
    template <WrenfoldReader R> static std::int16_t readInt16(const R &reader) {
        return clientruntime::readInt16(reader);
    }
    template <WrenfoldReader R> static float readFloat(const R &reader) { return clientruntime::readFloat(reader); }
    template <WrenfoldReader R> static double readDouble(const R &reader) { return clientruntime::readDouble(reader); }
    template <WrenfoldReader R> static Data readData(const R &reader) { return clientruntime::readData(reader); }
    template <WrenfoldReader R> static Document readDocument(const R &reader) {
        return clientruntime::readDocument(reader);
    }

    template <WrenfoldReader R> static std::optional<std::string> readStringIfPresent(const R &reader) {
        return reader.readStringIfPresent();
    }
    template <WrenfoldReader R> static std::optional<bool> readBoolIfPresent(const R &reader) {
        return reader.readBoolIfPresent();
    }
    template <WrenfoldReader R> static std::optional<std::int64_t> readIntIfPresent(const R &reader) {
        return reader.readIntIfPresent();
    }
    template <WrenfoldReader R> static std::optional<std::int8_t> readInt8IfPresent(const R &reader) {
        return reader.readInt8IfPresent();
    }
    template <WrenfoldReader R> static std::optional<std::int16_t> readInt16IfPresent(const R &reader) {
        return reader.readInt16IfPresent();
    }
    template <WrenfoldReader R> static std::optional<float> readFloatIfPresent(const R &reader) {
        return reader.readFloatIfPresent();
    }
    template <WrenfoldReader R> static std::optional<double> readDoubleIfPresent(const R &reader) {
        return reader.readDoubleIfPresent();
    }
    template <WrenfoldReader R> static std::optional<Data> readDataIfPresent(const R &reader) {
        return reader.readDataIfPresent();
    }
    template <WrenfoldReader R> static std::optional<Document> readDocumentIfPresent(const R &reader) {
        return reader.readDocumentIfPresent();
    }
};

// The reading closure of an enumeration E: ReadingClosureBox<E>::read<json::Reader>.
template <RawValueEnumeration E> struct ReadingClosureBox {
    // E is fixed by the struct and R by the member, so a caller can name the closure with the
    // reader type alone.
    template <WrenfoldReader R> static E read(const R &reader) { return readEnum<E>(reader); }
    template <WrenfoldReader R> static std::optional<E> readIfPresent(const R &reader) {
        return reader.template readEnumIfPresent<E>();
    }
};

// Closures that read a map, a list or a timestamp with the arguments given here, in the required form and in the
// optional one (optional...). The arguments are copied into the closure.
template <WrenfoldReader R, typename F>
auto mapReadingClosure(
    F valueReadingClosure, typename R::NodeInfo keyNodeInfo, typename R::NodeInfo valueNodeInfo, bool isFlattened) {
    // The lambda's copies are const, so valueReadingClosure must be callable as const; a mutable
    // lambda does not compile here.
    return
        [=](const R &reader) { return readMap(reader, valueReadingClosure, keyNodeInfo, valueNodeInfo, isFlattened); };
}
template <WrenfoldReader R, typename F>
auto optionalMapReadingClosure(
    F valueReadingClosure, typename R::NodeInfo keyNodeInfo, typename R::NodeInfo valueNodeInfo, bool isFlattened) {
    return [=](const R &reader) {
        return reader.readMapIfPresent(valueReadingClosure, keyNodeInfo, valueNodeInfo, isFlattened);
    };
}
template <WrenfoldReader R, typename F>
auto listReadingClosure(F memberReadingClosure, typename R::NodeInfo memberNodeInfo, bool isFlattened) {
    // Nesting example: with ReadingClosures::readString<R> as the member closure this gives a
    // std::vector<std::string>, and as the value closure of mapReadingClosure it gives a map of
    // such vectors.
    return [=](const R &reader) { return readList(reader, memberReadingClosure, memberNodeInfo, isFlattened); };
}
template <WrenfoldReader R, typename F>
auto optionalListReadingClosure(F memberReadingClosure, typename R::NodeInfo memberNodeInfo, bool isFlattened) {
    return [=](const R &reader) { return reader.readListIfPresent(memberReadingClosure, memberNodeInfo, isFlattened); };
}
template <WrenfoldReader R> auto timestampReadingClosure(TimestampFormat format) {
    // The format is bound here because a reader calls its closures with a node and nothing else.
    return [format](const R &reader) { return readTimestamp(reader, format); };
}
template <WrenfoldReader R> auto optionalTimestampReadingClosure(TimestampFormat format) {
    return [format](const R &reader) { return reader.readTimestampIfPresent(format); };
}

// |readingClosure| with requiredValueNotPresent turned into an absent result: the member closure of a sparse list,
// whose null elements read as absent ones. Every other error passes through.
template <WrenfoldReader R, typename F> auto optionalFormOf(F readingClosure) {
    // The result is a std::optional of what readingClosure gives, so pass a required form:
    // readString<R> yields std::optional<std::string>, whereas readStringIfPresent<R> would yield
    // a nested optional and never an absent outer one. The catch spans the whole call, so a
    // requiredValueNotPresent that escapes from a nested read makes the entire element absent.
    return [readingClosure](const R &reader) { return readIfPresent(reader, readingClosure); };
}

} // namespace clientruntime
