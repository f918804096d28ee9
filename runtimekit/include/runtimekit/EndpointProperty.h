#pragma once

#include <platform/core/Error.h>
#include <platform/foundation/Value.h>

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace runtimekit {

// The properties text of a resolved endpoint that is not a JSON object.
class EndpointPropertyDecodingError : public platform::core::Error {
public:
    explicit EndpointPropertyDecodingError(std::string reason) : reason_(std::move(reason)) {}
    [[nodiscard]] std::string description() const override { return "endpoint properties: " + reason_; }

private:
    std::string reason_;
};

// One property of a resolved endpoint: a Boolean, a text, a list or a map of properties.
class EndpointProperty {
public:
    using Array = std::vector<EndpointProperty>;
    using Dictionary = std::map<std::string, EndpointProperty>;
    using Storage = std::variant<bool, std::string, Array, Dictionary>;

    explicit EndpointProperty(Storage value) : value_(std::move(value)) {}

    [[nodiscard]] const Storage &value() const { return value_; }

    // The same tree as plain values: Booleans, texts, arrays and objects.
    [[nodiscard]] platform::foundation::Value erasedValue() const;

    // A properties text, a JSON object: each member keeps its kind, a number or null member becomes the empty
    // text; inside nested objects and arrays such members and elements are left out. Throws
    // EndpointPropertyDecodingError for a text that is not a JSON object.
    [[nodiscard]] static Dictionary decodeProperties(std::string_view json);

private:
    Storage value_;
};

} // namespace runtimekit
