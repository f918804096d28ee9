#include "platform/foundation/JsonCoding.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace platform::foundation {

namespace {

using Json = nlohmann::ordered_json;

constexpr int kMaxDepth = 512;

Json toJson(const Value &value) {
    switch (value.kind()) {
        case Value::Kind::null:
            return nullptr;
        case Value::Kind::boolean:
            return *value.ifBool();
        case Value::Kind::integer:
            return *value.ifInteger();
        case Value::Kind::real: {
            double d = *value.ifReal();
            if (!std::isfinite(d)) {
                throw EncodingError("the number " + std::to_string(d) + " cannot be written as JSON");
            }
            return d;
        }
        case Value::Kind::string:
            return *value.ifString();
        case Value::Kind::array: {
            Json out = Json::array();
            for (const Value &element : *value.ifArray()) {
                out.push_back(toJson(element));
            }
            return out;
        }
        case Value::Kind::object: {
            Json out = Json::object();
            for (const auto &[key, member] : *value.ifObject()) {
                out[key] = toJson(member);
            }
            return out;
        }
    }
    return nullptr;
}

Value fromJson(const Json &json) {
    switch (json.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return Value();
        case Json::value_t::boolean:
            return Value(json.get<bool>());
        case Json::value_t::number_integer:
            return Value(json.get<std::int64_t>());
        case Json::value_t::number_unsigned: {
            auto u = json.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return Value(static_cast<std::int64_t>(u));
            }
            return Value(static_cast<double>(u));
        }
        case Json::value_t::number_float:
            return Value(json.get<double>());
        case Json::value_t::string:
            return Value(json.get_ref<const std::string &>());
        case Json::value_t::array: {
            Value::Array out;
            out.reserve(json.size());
            for (const Json &element : json) {
                out.push_back(fromJson(element));
            }
            return Value(std::move(out));
        }
        case Json::value_t::object: {
            Value out = Value::emptyObject();
            for (const auto &[key, member] : json.items()) {
                out.set(key, fromJson(member)); // a repeated key keeps its last value
            }
            return out;
        }
        case Json::value_t::binary:
            break;
    }
    return Value();
}

} // namespace

std::string writeJson(const Value &value) {
    Json json = toJson(value);
    try {
        return json.dump();
    } catch (const Json::exception &e) {
        throw EncodingError(std::string("the text is not valid UTF-8 (") + e.what() + ")");
    }
}

Value readJson(std::string_view text) {
    Json json;
    try {
        json = Json::parse(text.begin(), text.end(), [](int depth, Json::parse_event_t, Json &) {
            if (depth > kMaxDepth) {
                throw DecodingError(DecodingError::Kind::dataCorrupted, "", "The JSON data is nested too deeply.");
            }
            return true;
        });
    } catch (const Json::exception &e) {
        // Syntax errors, and numbers too large for a double ("1e400"), which JSON itself allows.
        throw DecodingError(
            DecodingError::Kind::dataCorrupted, "", std::string("The data is not valid JSON: ") + e.what());
    }
    return fromJson(json);
}

} // namespace platform::foundation
