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

// A record lists its keys once, in a member template that the encoder and the decoder both visit:
//
//   struct Feedback {
//       std::optional<std::string> comment;
//       std::int64_t rating = 0;
//       std::optional<std::string> Port;
//       std::optional<Timestamp> sent;
//
//       template <class Fields> void fields(Fields &f) {
//           f("comment", comment);           // an empty optional writes no key; absent or null reads as empty
//           f("rating", rating);             // required: absent fails with keyNotFound, null with valueNotFound
//           f("Port", Port, anyCaseKey);     // read under any case of the key ("port", "PORT"), written as given
//           f("sent", sent, SentCoding{});   // coded by an object with encode(const V&) and decode(Value, context)
//       }
//   };
//
// fields() names members and does nothing else: the encoder calls it on a const record and only reads.
// A record whose coding is more than a list of keys (one shape read from several, a value derived from
// others) writes `void encode(KeyedEncoder &) const` and `void decode(const KeyedDecoder &)` by hand
// instead, calling the same encode/decode members with the same options.
//
// Scalars, std::string, std::optional, std::shared_ptr, std::vector, std::map<std::string, T> and Value
// are built in; other types specialise CodingTraits<T> with static `Value encode(const T&)` and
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

// A record that lists its keys once, in `template <class Fields> void fields(Fields &f)`.
template <class T>
concept FieldRecord = requires(T &t, KeyedEncoder &e, const KeyedDecoder &d) {
    t.fields(e);
    t.fields(d);
};

namespace detail {
template <class T> inline constexpr bool isStdOptional = false;
template <class T> inline constexpr bool isStdOptional<std::optional<T>> = true;
template <class T> inline constexpr bool isSharedPtr = false;
template <class T> inline constexpr bool isSharedPtr<std::shared_ptr<T>> = true;
template <class T> inline constexpr bool isOptional = isStdOptional<T> || isSharedPtr<T>;

// What a field holds when it is there: T of std::optional<T> and std::shared_ptr<T>, else the field's type.
template <class T> struct Present { using type = T; };
template <class T> struct Present<std::optional<T>> { using type = T; };
template <class T> struct Present<std::shared_ptr<T>> { using type = T; };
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

// Field option: the decoder takes the first member whose key equals the field's key once both are
// lower-cased (Unicode rules); the encoder writes the key as given.
struct AnyCaseKey {};
inline constexpr AnyCaseKey anyCaseKey{};

// Field option: an object that codes the present value of a field of type V in place of CodingTraits.
template <class C, class V>
concept FieldCoder = requires(const C &coder, const V &value, const Value &coded, const DecodingContext &context) {
    { coder.encode(value) } -> std::same_as<Value>;
    { coder.decode(coded, context) } -> std::same_as<V>;
};

namespace detail {
template <class V, class O> inline constexpr bool isFieldOption = std::same_as<O, AnyCaseKey> || FieldCoder<O, V>;
template <class V, class... Options> inline constexpr bool hasCoder = (FieldCoder<Options, V> || ...);

template <class V> Value encodeField(const V &value) {
    return encodeValue(value);
}
template <class V, class O, class... Rest> Value encodeField(const V &value, const O &option, const Rest &...rest) {
    if constexpr (FieldCoder<O, V>) {
        return option.encode(value);
    } else {
        return encodeField(value, rest...);
    }
}

template <class V> V decodeField(const Value &value, const DecodingContext &context) {
    return CodingTraits<V>::decode(value, context);
}
template <class V, class O, class... Rest>
V decodeField(const Value &value, const DecodingContext &context, const O &option, const Rest &...rest) {
    if constexpr (FieldCoder<O, V>) {
        return option.decode(value, context);
    } else {
        return decodeField<V>(value, context, rest...);
    }
}
} // namespace detail

class KeyedEncoder {
public:
    // Writes |value| under |key|; an empty optional or a null reference writes no key at all.
    template <class T, class... Options> void encode(std::string_view key, const T &value, const Options &...options) {
        using V = typename detail::Present<T>::type;
        static_assert((detail::isFieldOption<V, Options> && ...), "not an option for a field of this type");
        static_assert(Encodable<V> || detail::hasCoder<V, Options...>, "a field without coding");
        if constexpr (detail::isOptional<T>) {
            if (value) {
                object_.set(std::string(key), detail::encodeField(*value, options...));
            }
        } else {
            object_.set(std::string(key), detail::encodeField(value, options...));
        }
    }

    // The visit of a record's fields().
    template <class T, class... Options>
    void operator()(std::string_view key, const T &value, const Options &...options) {
        encode(key, value, options...);
    }

    [[nodiscard]] Value take() { return std::move(object_); }

private:
    Value object_ = Value::emptyObject();
};

class KeyedDecoder {
public:
    KeyedDecoder(const Value &object, const DecodingContext &context) : object_(&object), context_(&context) {}

    [[nodiscard]] bool contains(std::string_view key) const { return object_->find(key) != nullptr; }

    // A required member fails with keyNotFound when absent, valueNotFound when null. An optional member or
    // a reference is empty when absent or null, else a new value. A value of the wrong type fails.
    template <class T, class... Options> void decode(std::string_view key, T &out, const Options &...options) const {
        using V = typename detail::Present<T>::type;
        static_assert((detail::isFieldOption<V, Options> && ...), "not an option for a field of this type");
        static_assert(Decodable<V> || detail::hasCoder<V, Options...>, "a field without coding");
        const Value::Member *member = find(key, (std::same_as<Options, AnyCaseKey> || ...));
        if constexpr (detail::isOptional<T>) {
            if (member == nullptr || member->second.isNull()) {
                out.reset();
                return;
            }
            V value = detail::decodeField<V>(member->second, DecodingContext(*context_, member->first), options...);
            if constexpr (detail::isSharedPtr<T>) {
                out = std::make_shared<V>(std::move(value));
            } else {
                out = std::move(value);
            }
        } else {
            if (member == nullptr) {
                if constexpr (!detail::hasCoder<V, Options...> && requires(const DecodingContext &c) {
                                  CodingTraits<V>::decodeAbsent(c);
                              }) {
                    out = CodingTraits<V>::decodeAbsent(DecodingContext(*context_, key));
                    return;
                } else {
                    throwKeyNotFound(key);
                }
            }
            if (member->second.isNull()) {
                throwValueNotFound(key);
            }
            out = detail::decodeField<V>(member->second, DecodingContext(*context_, member->first), options...);
        }
    }

    // The visit of a record's fields().
    template <class T, class... Options>
    void operator()(std::string_view key, T &out, const Options &...options) const {
        decode(key, out, options...);
    }

    [[nodiscard]] const DecodingContext &context() const { return *context_; }

private:
    // The member under |key|: the first one with that key, or with any case of it.
    [[nodiscard]] const Value::Member *find(std::string_view key, bool anyCase) const;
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
                if constexpr (detail::isOptional<T>) {
                    out.insert_or_assign(key, T{});
                    continue;
                } else {
                    child.typeMismatch("a value", element);
                }
            }
            out.insert_or_assign(key, CodingTraits<T>::decode(element, child));
        }
        return out;
    }
};

// A hand-written encode/decode pair wins over fields().
template <class T>
requires(EncodableRecord<T> || DecodableRecord<T> || FieldRecord<T>) struct CodingTraits<T> {
    static Value encode(const T &v) requires(EncodableRecord<T> || FieldRecord<T>) {
        KeyedEncoder encoder;
        if constexpr (EncodableRecord<T>) {
            v.encode(encoder);
        } else {
            // fields() takes a non-const record so that the decoder can fill it; the encoder only reads.
            const_cast<T &>(v).fields(encoder);
        }
        return encoder.take();
    }
    static T decode(const Value &v, const DecodingContext &c) requires(
        DecodableRecord<T> || (FieldRecord<T> && std::default_initializable<T>)) {
        T out{};
        const KeyedDecoder decoder(detail::objectFor(v, c), c);
        if constexpr (DecodableRecord<T>) {
            out.decode(decoder);
        } else {
            out.fields(decoder);
        }
        return out;
    }
};

} // namespace platform::foundation
