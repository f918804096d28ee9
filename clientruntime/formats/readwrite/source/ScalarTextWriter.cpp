/*
 * Turns one scalar into text held in content_, where a later present value replaces an earlier
 * one. An absent value leaves content_ as it was, and so do documents and nulls. Bytes become
 * Base64, and timestamps go through a formatter for the format asked for.
 */
#include "clientruntime/ScalarTextWriter.h"

#include "clientruntime/Base64Data.h"
#include "clientruntime/TimestampFormatter.h"

#include <charconv>
#include <cmath>

namespace clientruntime {

namespace {

// Without a precision, to_chars gives the shortest text that reads back as the same value of this
// type, so 0.1f gives 0.1 and not the longer digits of its double. NaN and the infinities get
// fixed spellings first.
template <typename Floating> std::string floatingText(Floating value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

} // namespace

void ScalarTextWriter::writeBool(std::optional<bool> value) {
    if (value) {
        content_ = *value ? "true" : "false";
    }
}

void ScalarTextWriter::writeString(std::optional<std::string> value) {
    if (value) {
        content_ = std::move(*value);
    }
}

void ScalarTextWriter::writeDouble(std::optional<double> value) {
    if (value) {
        content_ = floatingText(*value);
    }
}

void ScalarTextWriter::writeFloat(std::optional<float> value) {
    if (value) {
        content_ = floatingText(*value);
    }
}

void ScalarTextWriter::writeInt(std::optional<std::int64_t> value) {
    if (value) {
        content_ = std::to_string(*value);
    }
}

void ScalarTextWriter::writeInt8(std::optional<std::int8_t> value) {
    // to_string takes the value as an int, so 65 becomes the digits 65 and not a letter.
    if (value) {
        content_ = std::to_string(*value);
    }
}

void ScalarTextWriter::writeInt16(std::optional<std::int16_t> value) {
    if (value) {
        content_ = std::to_string(*value);
    }
}

void ScalarTextWriter::writeUInt8(std::optional<std::uint8_t> value) {
    if (value) {
        content_ = std::to_string(*value);
    }
}

void ScalarTextWriter::writeData(const std::optional<Data> &value) {
    if (value) {
        content_ = base64Text(*value);
    }
}

void ScalarTextWriter::writeDocument(const std::optional<Document> &) {}

void ScalarTextWriter::writeTimestamp(std::optional<Instant> value, TimestampFormat format) {
    if (value) {
        content_ = TimestampFormatter(format).string(*value);
    }
}

void ScalarTextWriter::writeNull() {}

} // namespace clientruntime
