#include "platform/foundation/JsonCoding.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform::foundation {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kMaxDepth = 512;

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

// Builds the document straight from the parser's events: no intermediate DOM, and every text moved, not copied,
// from the parser into the value. The containers being filled form |open_|; only the innermost one grows, so the
// pointers to the outer ones (elements of their parents) stay valid.
class ValueBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return put(Value()); }
    bool boolean(bool b) { return put(Value(b)); }
    bool number_integer(number_integer_t i) { return put(Value(static_cast<std::int64_t>(i))); }
    bool number_unsigned(number_unsigned_t u) {
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return put(Value(static_cast<std::int64_t>(u)));
        }
        return put(Value(static_cast<double>(u)));
    }
    bool number_float(number_float_t d, const string_t &) { return put(Value(static_cast<double>(d))); }
    bool string(string_t &text) { return put(Value(std::move(text))); }
    bool binary(binary_t &) { return put(Value()); }
    bool start_object(std::size_t) { return open(Value::emptyObject()); }
    bool key(string_t &key) {
        checkDepth(open_.size());
        keys_.back() = std::move(key);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Value::emptyArray()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e) {
        // Syntax errors, and numbers too large for a double ("1e400"), which JSON itself allows.
        throw DecodingError(
            DecodingError::Kind::dataCorrupted, "", std::string("The data is not valid JSON: ") + e.what());
    }

    Value take() { return std::move(root_); }

private:
    // Values deeper than kMaxDepth containers, and containers that would open there, are refused.
    static void checkDepth(std::size_t depth) {
        if (depth > kMaxDepth) {
            throw DecodingError(DecodingError::Kind::dataCorrupted, "", "The JSON data is nested too deeply.");
        }
    }

    // Where the next value goes: the root, the end of the innermost array, or the innermost object under the key
    // just read (a repeated key keeps its first place and takes the last value).
    Value *place(Value value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Value &container = *open_.back();
        if (Value::Array *array = container.ifArray()) {
            array->push_back(std::move(value));
            return &array->back();
        }
        Value::Object &object = *container.ifObject();
        std::string &key = keys_.back();
        for (Value::Member &member : object) {
            if (member.first.size() == key.size() && member.first == key) {
                member.second = std::move(value);
                return &member.second;
            }
        }
        object.emplace_back(std::move(key), std::move(value));
        return &object.back().second;
    }

    bool put(Value value) {
        checkDepth(open_.size());
        place(std::move(value));
        return true;
    }

    bool open(Value container) {
        checkDepth(open_.size());
        open_.push_back(place(std::move(container)));
        keys_.emplace_back();
        return true;
    }

    bool close() {
        open_.pop_back();
        keys_.pop_back();
        return true;
    }

    Value root_;
    std::vector<Value *> open_;
    std::vector<std::string> keys_; // the key of the member being read, per open container
};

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
    ValueBuilder builder;
    Json::sax_parse(text.begin(), text.end(), &builder);
    return builder.take();
}

} // namespace platform::foundation
