#pragma once

#include "clientruntime/Data.h"
#include "clientruntime/Document.h"
#include "clientruntime/Instant.h"

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clients::runners {

// What a sensitive member or a sensitive type prints.
inline constexpr std::string_view kRedacted = "CONTENT_REDACTED";

// Appends the debug rendering of a value: strings quoted ("a\"b"), numbers in decimal, Booleans as true or false,
// an absent optional as nil and a present one as Optional(...), lists as [a, b], maps as ["k": v] ([:] when
// empty), enumeration cases by name (sdkUnknown("text") for an unknown text), instants as
// "2026-12-19 16:00:00 +0000", bytes as "12 bytes"; a generated structure through describe(), found by argument
// lookup, so nested sensitive members stay redacted.
void appendDebug(std::string &out, const std::string &value);
void appendDebug(std::string &out, bool value);
void appendDebug(std::string &out, std::int64_t value);
void appendDebug(std::string &out, double value);
void appendDebug(std::string &out, clientruntime::Instant value);
void appendDebug(std::string &out, const clientruntime::Data &value);
void appendDebug(std::string &out, const clientruntime::Document &value);

template <typename E>
requires requires(const E &e) {
    { e.caseName() } -> std::convertible_to<std::string_view>;
    { e.rawValue() } -> std::convertible_to<std::string_view>;
}
void appendDebug(std::string &out, const E &value) {
    if (value.isUnknown()) {
        out += "sdkUnknown(";
        appendDebug(out, std::string(value.rawValue()));
        out += ")";
    } else {
        out += value.caseName();
    }
}

template <typename S>
requires requires(const S &s) {
    { describe(s) } -> std::convertible_to<std::string>;
}
void appendDebug(std::string &out, const S &value) {
    out += describe(value);
}

template <typename T> void appendDebug(std::string &out, const std::optional<T> &value);
template <typename T> void appendDebug(std::string &out, const std::vector<T> &values);
template <typename T> void appendDebug(std::string &out, const std::map<std::string, T> &values);

template <typename T> void appendDebug(std::string &out, const std::vector<T> &values) {
    out += "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        appendDebug(out, values[i]);
    }
    out += "]";
}

template <typename T> void appendDebug(std::string &out, const std::map<std::string, T> &values) {
    if (values.empty()) {
        out += "[:]";
        return;
    }
    out += "[";
    bool first = true;
    for (const auto &[key, value] : values) {
        if (!first) {
            out += ", ";
        }
        first = false;
        appendDebug(out, key);
        out += ": ";
        appendDebug(out, value);
    }
    out += "]";
}

template <typename T> void appendDebug(std::string &out, const std::optional<T> &value) {
    if (!value) {
        out += "nil";
        return;
    }
    out += "Optional(";
    appendDebug(out, *value);
    out += ")";
}

// Builds the debug text of a structure: its name, "(", the printed members in the order given, then the redacted
// ones as name: "CONTENT_REDACTED", all separated by ", ", and ")".
class DebugText {
public:
    explicit DebugText(std::string_view typeName);

    template <typename T> DebugText &member(std::string_view name, const T &value) {
        separate();
        text_ += name;
        text_ += ": ";
        appendDebug(text_, value);
        return *this;
    }
    DebugText &redacted(std::string_view name);
    // A map whose keys may be shown but whose values may not: name: [keys: Optional(["k", ...]), values:
    // "CONTENT_REDACTED"], the keys nil when the map is absent.
    template <typename T>
    DebugText &redactedValues(std::string_view name, const std::optional<std::map<std::string, T>> &values) {
        separate();
        text_ += name;
        text_ += ": [keys: ";
        if (values) {
            std::vector<std::string> keys;
            keys.reserve(values->size());
            for (const auto &entry : *values) {
                keys.push_back(entry.first);
            }
            appendDebug(text_, std::optional(std::move(keys)));
        } else {
            text_ += "nil";
        }
        text_ += ", values: \"";
        text_ += kRedacted;
        text_ += "\"]";
        return *this;
    }

    [[nodiscard]] std::string str() &&;

private:
    void separate();

    std::string text_;
    bool first_ = true;
};

} // namespace clients::runners
