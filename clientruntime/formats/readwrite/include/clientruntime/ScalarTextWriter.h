#pragma once

#include "clientruntime/Data.h"
#include "clientruntime/Document.h"
#include "clientruntime/Instant.h"
#include "clientruntime/RawValueEnumeration.h"
#include "clientruntime/TimestampFormat.h"

#include <cstdint>
#include <optional>
#include <string>

namespace clientruntime {

// The scalar writes of the formats that hold every value as a text (XML, form-URL): each present value replaces
// the node's text, an absent one leaves it as it was. Documents and null they do not carry: nothing is written.
class ScalarTextWriter {
public:
    // None until a scalar is written.
    [[nodiscard]] const std::optional<std::string> &content() const { return content_; }

    // "true" or "false".
    void writeBool(std::optional<bool> value);
    void writeString(std::optional<std::string> value);
    // "NaN", "Infinity", "-Infinity", else the shortest text that reads back as the same value of the width.
    void writeDouble(std::optional<double> value);
    void writeFloat(std::optional<float> value);
    // Decimal.
    void writeInt(std::optional<std::int64_t> value);
    void writeInt8(std::optional<std::int8_t> value);
    void writeInt16(std::optional<std::int16_t> value);
    void writeUInt8(std::optional<std::uint8_t> value);
    // Standard base64, padded, without line breaks.
    void writeData(const std::optional<Data> &value);
    void writeDocument(const std::optional<Document> &value);
    // The timestamp formatter's text of |format|.
    void writeTimestamp(std::optional<Instant> value, TimestampFormat format);
    // The raw value.
    template <RawValueEnumeration E> void writeEnum(const std::optional<E> &value) { writeEnumeration(*this, value); }
    void writeNull();

protected:
    ScalarTextWriter() = default;
    ~ScalarTextWriter() = default;

    std::optional<std::string> content_;
};

} // namespace clientruntime
