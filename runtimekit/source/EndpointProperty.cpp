/*
 * Turns the text of a JSON object into a tree of EndpointProperty values, and such a tree into the
 * platform's Value type. decodeProperties parses the text and passes the top-level members to
 * decodeNested, which recurses through decodeDictionary and decodeArray until it reaches booleans
 * and strings. erasedValue walks a finished tree the same way, copying as it goes, so its result
 * shares nothing with the property.
 */
#include "runtimekit/EndpointProperty.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace runtimekit {

namespace {

// Declared ahead because decodeNested and the two container decoders call one another.
EndpointProperty::Dictionary decodeDictionary(const nlohmann::json &object);
EndpointProperty::Array decodeArray(const nlohmann::json &array);

// A member of an object or an element of an array: absent for a number or null, which are left out.
std::optional<EndpointProperty> decodeNested(const nlohmann::json &json) {
    if (json.is_boolean()) {
        return EndpointProperty(json.get<bool>());
    }
    if (json.is_string()) {
        return EndpointProperty(json.get<std::string>());
    }
    if (json.is_object()) {
        return EndpointProperty(decodeDictionary(json));
    }
    if (json.is_array()) {
        return EndpointProperty(decodeArray(json));
    }
    return std::nullopt;
}

EndpointProperty::Dictionary decodeDictionary(const nlohmann::json &object) {
    EndpointProperty::Dictionary dictionary;
    for (const auto &[key, member] : object.items()) {
        if (std::optional<EndpointProperty> property = decodeNested(member)) {
            dictionary.insert_or_assign(key, std::move(*property));
        }
    }
    return dictionary;
}

EndpointProperty::Array decodeArray(const nlohmann::json &array) {
    EndpointProperty::Array elements;
    for (const nlohmann::json &element : array) {
        // Skipped elements close up, so positions may differ from the JSON: ["a", 1, true] becomes
        // two elements, with true at index 1.
        if (std::optional<EndpointProperty> property = decodeNested(element)) {
            elements.push_back(std::move(*property));
        }
    }
    return elements;
}

} // namespace

platform::foundation::Value EndpointProperty::erasedValue() const {
    using platform::foundation::Value;
    return std::visit(
        [](const auto &v) -> Value {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, std::string>) {
                return Value(v);
            } else if constexpr (std::is_same_v<V, Array>) {
                Value::Array array;
                array.reserve(v.size());
                for (const EndpointProperty &element : v) {
                    array.push_back(element.erasedValue());
                }
                // The last branch takes whatever alternative is left and iterates it as key and
                // member pairs, so a new scalar alternative needs a branch of its own before it.
                return Value(std::move(array));
            } else {
                Value::Object object;
                object.reserve(v.size());
                for (const auto &[key, member] : v) {
                    object.emplace_back(key, member.erasedValue());
                }
                return Value(std::move(object));
            }
        },
        value_);
}

EndpointProperty::Dictionary EndpointProperty::decodeProperties(std::string_view json) {
    // The false argument turns off the parser's exceptions: malformed text gives a discarded
    // document, which the next test turns into this class's own error.
    nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded()) {
        throw EndpointPropertyDecodingError("not JSON");
    }
    if (!document.is_object()) {
        throw EndpointPropertyDecodingError("not a JSON object");
    }
    Dictionary properties;
    for (const auto &[key, member] : document.items()) {
        // A top-level number or null is an empty text, not left out.
        std::optional<EndpointProperty> property = decodeNested(member);
        // For {"a": 1, "b": {"c": 2}} the result holds "a" as an empty string and "b" as an empty
        // dictionary, because the nested number is dropped.
        properties.insert_or_assign(key, property ? std::move(*property) : EndpointProperty(std::string()));
    }
    return properties;
}

} // namespace runtimekit
