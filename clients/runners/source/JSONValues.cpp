/*
 * Gives the JSON reader's and writer's typed calls the shape of free functions, so that list and
 * map helpers can take them as element readers and writers. The optional forms pass an absent
 * value through in both directions, while the Element forms take a plain value. Timestamps use
 * epoch seconds in reading and writing alike, and the two sides must stay in step.
 */
#include "clients/runners/JSONValues.h"

namespace clients::runners {

using clientruntime::json::Reader;
using clientruntime::json::Writer;

std::optional<std::string> readString(const Reader &reader) {
    return reader.readStringIfPresent();
}

std::optional<std::int64_t> readInt(const Reader &reader) {
    return reader.readIntIfPresent();
}

std::optional<bool> readBool(const Reader &reader) {
    return reader.readBoolIfPresent();
}

std::optional<double> readDouble(const Reader &reader) {
    return reader.readDoubleIfPresent();
}

std::optional<clientruntime::Instant> readTimestamp(const Reader &reader) {
    return reader.readTimestampIfPresent(clientruntime::TimestampFormat::epochSeconds);
}

std::optional<clientruntime::Data> readData(const Reader &reader) {
    return reader.readDataIfPresent();
}

std::optional<clientruntime::Document> readDocument(const Reader &reader) {
    return reader.readDocumentIfPresent();
}

std::string readRequiredString(const Reader &reader) {
    // An absent value and one of another kind both arrive here as nullopt, and required() turns
    // that into an error; this is what makes a list fail on a null or number element.
    return required(reader.readStringIfPresent());
}

void writeString(Writer &writer, const std::optional<std::string> &value) {
    writer.writeString(value);
}

void writeInt(Writer &writer, std::optional<std::int64_t> value) {
    writer.writeInt(value);
}

void writeBool(Writer &writer, std::optional<bool> value) {
    writer.writeBool(value);
}

void writeDouble(Writer &writer, std::optional<double> value) {
    writer.writeDouble(value);
}

void writeTimestamp(Writer &writer, std::optional<clientruntime::Instant> value) {
    writer.writeTimestamp(value, clientruntime::TimestampFormat::epochSeconds);
}

void writeData(Writer &writer, const std::optional<clientruntime::Data> &value) {
    writer.writeData(value);
}

void writeDocument(Writer &writer, const std::optional<clientruntime::Document> &value) {
    writer.writeDocument(value);
}

void makeObject(Writer &writer) {
    // The writer has no call of its own for an empty object; an empty map makes one.
    const std::optional<std::map<std::string, std::string>> none = std::map<std::string, std::string>();
    // A node that is already an object is left alone, so members written earlier survive; a
    // missing node or one of another kind goes through writeMap.
    if (!writer.jsonNode() || writer.jsonNode()->kind() != clientruntime::json::JSONNode::Kind::object) {
        writer.writeMap(none, writeStringElement, "key", "value", false);
    }
}

void writeStringElement(const std::string &value, Writer &writer) {
    writer.writeString(value);
}

void writeIntElement(std::int64_t value, Writer &writer) {
    writer.writeInt(value);
}

void writeBoolElement(bool value, Writer &writer) {
    writer.writeBool(value);
}

void writeDoubleElement(double value, Writer &writer) {
    writer.writeDouble(value);
}

// Takes the raw text rather than a case, so a value unknown to the enumeration is written
// unchanged.
void writeEnumElementMerged(std::string_view rawValue, Writer &writer) {
    writer.writeString(std::string(rawValue));
}

void writeTimestampElement(clientruntime::Instant value, Writer &writer) {
    writer.writeTimestamp(value, clientruntime::TimestampFormat::epochSeconds);
}

} // namespace clients::runners
