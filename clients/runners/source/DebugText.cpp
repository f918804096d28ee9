/*
 * Turns values into readable debug text by appending to a string the caller owns. One overload of
 * appendDebug serves each kind of value, and DebugText puts named members together as Name(a: 1,
 * b: 2): the constructor opens the parenthesis, separate() sets the commas and str() closes it.
 */
#include "clients/runners/DebugText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace clients::runners {

void appendDebug(std::string &out, const std::string &value) {
    out += '"';
    for (const char c : value) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Only the five characters above are escaped; other bytes, further control
                // characters and UTF-8 sequences included, pass through as they are.
                out += c;
        }
    }
    out += '"';
}

void appendDebug(std::string &out, bool value) {
    out += value ? "true" : "false";
}

void appendDebug(std::string &out, std::int64_t value) {
    out += std::to_string(value);
}

void appendDebug(std::string &out, double value) {
    char text[32];
    // Without a precision to_chars gives the shortest text that reads back as the same double, at
    // most 24 characters, and writes no terminator, so the end comes from written.ptr.
    const auto written = std::to_chars(text, text + sizeof text, value);
    out.append(text, written.ptr);
}

void appendDebug(std::string &out, clientruntime::Instant value) {
    const double seconds = value.time_since_epoch().count();
    // Outside the years 0001 to 9999 (and for NaN) the seconds themselves.
    if (!(seconds >= -62135596800.0 && seconds < 253402300800.0)) {
        appendDebug(out, seconds);
        return;
    }
    // Floor, not a plain cast, which would round towards zero: -0.5 must become -1, shown as
    // 1969-12-31 23:59:59.
    const auto whole = static_cast<std::time_t>(std::floor(seconds));
    std::tm parts{};
    gmtime_r(&whole, &parts);
    char text[64];
    const int length = std::snprintf(
        text,
        sizeof text,
        "%04d-%02d-%02d %02d:%02d:%02d +0000",
        parts.tm_year + 1900,
        parts.tm_mon + 1,
        parts.tm_mday,
        parts.tm_hour,
        parts.tm_min,
        parts.tm_sec);
    out.append(text, static_cast<std::size_t>(length));
}

void appendDebug(std::string &out, const clientruntime::Data &value) {
    out += std::to_string(value.size());
    out += " bytes";
}

void appendDebug(std::string &out, const clientruntime::Document &value) {
    (void)value;
    out += "Document";
}

DebugText::DebugText(std::string_view typeName) : text_(typeName) {
    text_ += '(';
}

void DebugText::separate() {
    if (!first_) {
        text_ += ", ";
    }
    first_ = false;
}

DebugText &DebugText::redacted(std::string_view name) {
    separate();
    text_ += name;
    text_ += ": \"";
    text_ += kRedacted;
    text_ += '"';
    return *this;
}

std::string DebugText::str() && {
    text_ += ')';
    return std::move(text_);
}

} // namespace clients::runners
