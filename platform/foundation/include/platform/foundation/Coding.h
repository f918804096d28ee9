#pragma once

#include "platform/foundation/CodingError.h"
#include "platform/foundation/Value.h"

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Records become coded data through two members:
//
//   struct Feedback {
//       std::optional<std::string> comment;
//       std::int64_t rating = 0;
//       void encode(platform::foundation::KeyedEncoder &out) const {
//           out.encode("comment", comment);   // an empty optional writes no key
//           out.encode("rating", rating);
//       }
//       void decode(const platform::foundation::KeyedDecoder &in) {
//           in.decode("comment", comment);    // absent or null gives an empty optional
//           in.decode("rating", rating);      // absent fails with keyNotFound
//       }
//   };
//
// Scalars, std::string, std::optional, std::vector, std::map<std::string, T> and Value are built in;
// other types specialise CodingTraits<T> with static `Value encode(const T&)` and
// `T decode(const Value&, const DecodingContext&)`.

namespace platform::foundation {

// How strictly scalars are read. Text formats without types (XML) read numbers and booleans from
// text, take a single element where a list is expected, and an empty element as an empty record.
struct DecodingOptions {
    bool scalarsFromText = false;
};

// Where the decoder stands: the options and the path for error messages.
class DecodingContext {
public:
    explicit DecodingContext(const DecodingOptions &options) : options_(&options) {}
    DecodingContext(const DecodingContext &parent, std::string_view component);

    [[nodiscard]] const DecodingOptions &options() const { return *options_; }
    [[nodiscard]] const std::string &path() const { return path_; }

    [[noreturn]] void typeMismatch(std::string_view expected, const Value &found) const;
    [[noreturn]] void dataCorrupted(std::string detail) const;

private:
    const DecodingOptions *options_;
    std::string path_;
};

template <class T> struct CodingTraits;
class KeyedEncoder;
class KeyedDecoder;

template <class T>
concept EncodableRecord = requires(const T &t, KeyedEncoder &e) {
    t.encode(e);
};

template <class T>
concept DecodableRecord = std::default_initializable<T> && requires(T &t, const KeyedDecoder &d) {
    t.decode(d);
};

namespace detail {
template <class T> inline constexpr bool isOptional = false;
template <class T> inline constexpr bool isOptional<std::optional<T>> = true;
template <class T> inline constexpr bool isOptional<std::shared_ptr<T>> = true;
} // namespace detail

template <class T>
concept Encodable = requires(const T &t) {
    { CodingTraits<T>::encode(t) } -> std::same_as<Value>;
};

template <class T>
concept Decodable = requires(const Value &v, const DecodingContext &c) {
    { CodingTraits<T>::decode(v, c) } -> std::same_as<T>;
};

template <Encodable T> [[nodiscard]] Value encodeValue(const T &value) {
    return CodingTraits<T>::encode(value);
}

template <Decodable T> [[nodiscard]] T decodeValue(const Value &value, const DecodingOptions &options = {}) {
    return CodingTraits<T>::decode(value, DecodingContext(options));
}

class KeyedEncoder {
public:
    template <Encodable T> void encode(std::string_view key, const T &value) {
        object_.set(std::string(key), encodeValue(value));
    }
    // An empty optional writes no key at all.
    template <Encodable T> void encode(std::string_view key, const std::optional<T> &value) {
        if (value) {
            object_.set(std::string(key), encodeValue(*value));
        }
    }

    // A null reference writes no key at all.
    template <Encodable T> void encode(std::string_view key, const std::shared_ptr<T> &value) {
        if (value) {
            object_.set(std::string(key), encodeValue(*value));
        }
    }

    [[nodiscard]] Value take() { return std::move(object_); }

private:
    Value object_ = Value::emptyObject();
};

class KeyedDecoder {
public:
    KeyedDecoder(const Value &object, const DecodingContext &context) : object_(&object), context_(&context) {}

    [[nodiscard]] bool contains(std::string_view key) const { return object_->find(key) != nullptr; }

    // A required member: absent fails with keyNotFound, null with valueNotFound.
    template <Decodable T> void decode(std::string_view key, T &out) const {
        const Value *member = object_->find(key);
        DecodingContext child(*context_, key);
        if (member == nullptr) {
            if constexpr (requires { CodingTraits<T>::decodeAbsent(child); }) {
                out = CodingTraits<T>::decodeAbsent(child);
                return;
            } else {
                throwKeyNotFound(key);
            }
        }
        if (member->isNull()) {
            throwValueNotFound(key);
        }
        out = CodingTraits<T>::decode(*member, child);
    }

    // An optional member: absent or null gives an empty optional; a value of the wrong type fails.
    template <Decodable T> void decode(std::string_view key, std::optional<T> &out) const {
        const Value *member = object_->find(key);
        if (member == nullptr || member->isNull()) {
            out.reset();
            return;
        }
        out = CodingTraits<T>::decode(*member, DecodingContext(*context_, key));
    }

    // An optional reference: absent or null gives nullptr; otherwise a new instance.
    template <Decodable T> void decode(std::string_view key, std::shared_ptr<T> &out) const {
        const Value *member = object_->find(key);
        if (member == nullptr || member->isNull()) {
            out.reset();
            return;
        }
        out = std::make_shared<T>(CodingTraits<T>::decode(*member, DecodingContext(*context_, key)));
    }

    [[nodiscard]] const DecodingContext &context() const { return *context_; }

private:
    [[noreturn]] void throwKeyNotFound(std::string_view key) const;
    [[noreturn]] void throwValueNotFound(std::string_view key) const;

    const Value *object_;
    const DecodingContext *context_;
};

namespace detail {
[[nodiscard]] bool decodeBool(const Value &value, const DecodingContext &context);
[[nodiscard]] std::int64_t decodeInteger(const Value &value, const DecodingContext &context);
[[nodiscard]] std::uint64_t decodeUnsigned(const Value &value, const DecodingContext &context);
[[nodiscard]] double decodeReal(const Value &value, const DecodingContext &context);
[[nodiscard]] std::string decodeString(const Value &value, const DecodingContext &context);
// The object to read members from; an empty text counts as an empty object where scalars come from text.
[[nodiscard]] const Value &objectFor(const Value &value, const DecodingContext &context);
// The elements to read; a single value counts as one element where scalars come from text.
[[nodiscard]] std::vector<const Value *> elementsFor(const Value &value, const DecodingContext &context);
} // namespace detail

template <> struct CodingTraits<Value> {
    static Value encode(const Value &v) { return v; }
    static Value decode(const Value &v, const DecodingContext &) { return v; }
};

template <> struct CodingTraits<bool> {
    static Value encode(bool v) { return Value(v); }
    static bool decode(const Value &v, const DecodingContext &c) { return detail::decodeBool(v, c); }
};

template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) struct CodingTraits<I> {
    static Value encode(I v) {
        if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(std::int64_t)) {
            if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                throw EncodingError("integer " + std::to_string(v) + " does not fit a signed 64-bit number");
            }
        }
        return Value(static_cast<std::int64_t>(v));
    }
    static I decode(const Value &v, const DecodingContext &c) {
        if constexpr (std::is_unsigned_v<I>) {
            std::uint64_t u = detail::decodeUnsigned(v, c);
            if (u > std::numeric_limits<I>::max()) {
                c.dataCorrupted("number " + std::to_string(u) + " does not fit the requested type");
            }
            return static_cast<I>(u);
        } else {
            std::int64_t i = detail::decodeInteger(v, c);
            if (i < std::numeric_limits<I>::min() || i > std::numeric_limits<I>::max()) {
                c.dataCorrupted("number " + std::to_string(i) + " does not fit the requested type");
            }
            return static_cast<I>(i);
        }
    }
};

template <std::floating_point F> struct CodingTraits<F> {
    static Value encode(F v) { return Value(static_cast<double>(v)); }
    static F decode(const Value &v, const DecodingContext &c) { return static_cast<F>(detail::decodeReal(v, c)); }
};

template <> struct CodingTraits<std::string> {
    static Value encode(const std::string &v) { return Value(v); }
    static std::string decode(const Value &v, const DecodingContext &c) { return detail::decodeString(v, c); }
};

template <class T> struct CodingTraits<std::optional<T>> {
    static Value encode(const std::optional<T> &v) { return v ? encodeValue(*v) : Value(); }
    static std::optional<T> decode(const Value &v, const DecodingContext &c) {
        if (v.isNull()) {
            return std::nullopt;
        }
        return CodingTraits<T>::decode(v, c);
    }
};

// A shared reference codes as the value it points to; null as null.
template <class T> struct CodingTraits<std::shared_ptr<T>> {
    static Value encode(const std::shared_ptr<T> &v) { return v ? encodeValue(*v) : Value(); }
    static std::shared_ptr<T> decode(const Value &v, const DecodingContext &c) {
        if (v.isNull()) {
            return nullptr;
        }
        return std::make_shared<T>(CodingTraits<T>::decode(v, c));
    }
};

template <class T> struct CodingTraits<std::vector<T>> {
    static Value encode(const std::vector<T> &v) {
        Value::Array out;
        out.reserve(v.size());
        for (const auto &element : v) {
            out.push_back(encodeValue(element));
        }
        return Value(std::move(out));
    }
    static std::vector<T> decode(const Value &v, const DecodingContext &c) {
        std::vector<T> out;
        std::size_t index = 0;
        for (const Value *element : detail::elementsFor(v, c)) {
            DecodingContext child(c, std::to_string(index++));
            if (element->isNull()) {
                if constexpr (detail::isOptional<T>) {
                    out.emplace_back();
                    continue;
                } else {
                    child.typeMismatch("a value", *element);
                }
            }
            out.push_back(CodingTraits<T>::decode(*element, child));
        }
        return out;
    }
    // In text formats an empty list leaves no element behind.
    static std::vector<T> decodeAbsent(const DecodingContext &c) {
        if (!c.options().scalarsFromText) {
            c.dataCorrupted("missing list");
        }
        return {};
    }
};

template <class T> struct CodingTraits<std::map<std::string, T>> {
    static Value encode(const std::map<std::string, T> &v) {
        Value out = Value::emptyObject();
        for (const auto &[key, element] : v) {
            out.set(key, encodeValue(element));
        }
        return out;
    }
    static std::map<std::string, T> decode(const Value &v, const DecodingContext &c) {
        std::map<std::string, T> out;
        for (const auto &[key, element] : *detail::objectFor(v, c).ifObject()) {
            DecodingContext child(c, key);
            if (element.isNull()) {
                child.typeMismatch("a value", element);
            }
            out.insert_or_assign(key, CodingTraits<T>::decode(element, child));
        }
        return out;
    }
};

template <class T>
requires(EncodableRecord<T> || DecodableRecord<T>) struct CodingTraits<T> {
    static Value encode(const T &v) requires EncodableRecord<T> {
        KeyedEncoder encoder;
        v.encode(encoder);
        return encoder.take();
    }
    static T decode(const Value &v, const DecodingContext &c) requires DecodableRecord<T> {
        T out{};
        out.decode(KeyedDecoder(detail::objectFor(v, c), c));
        return out;
    }
};

} // namespace platform::foundation
