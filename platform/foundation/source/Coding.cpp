/*
 * Turns parsed values into the types a record asks for and reports failures with the path at which
 * they arose. A DecodingContext carries the options and the path, KeyedDecoder finds members of an
 * object, and the detail functions convert single values. With the option scalarsFromText, text is
 * also read as a number or boolean, blank text as an empty object and a lone value as a list.
 * Failed conversions end in one of the context's two throwing methods.
 */
#include "platform/foundation/Coding.h"

#include "platform/foundation/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace platform::foundation {

// A detail of "Bad value" at the path user.id reads: Bad value (at "user.id"). An empty path, that
// of the root, is left out.
std::string DecodingError::description() const {
    std::string text = detail_;
    if (!codingPath_.empty()) {
        text += " (at \"" + codingPath_ + "\")";
    }
    return text;
}

// Extends the parent's path by one component: "user" and "name" give "user.name", while under the
// root "name" stands alone without a dot.
DecodingContext::DecodingContext(const DecodingContext &parent, std::string_view component)
    : options_(parent.options_), path_(parent.path_) {
    if (!path_.empty()) {
        path_ += '.';
    }
    path_ += component;
}

// A null is reported as a missing value rather than a wrong type. This always throws, and the
// decoders below rely on that by ending in it without a return.
void DecodingContext::typeMismatch(std::string_view expected, const Value &found) const {
    throw DecodingError(
        found.isNull() ? DecodingError::Kind::valueNotFound : DecodingError::Kind::typeMismatch,
        path_,
        "Expected " + std::string(expected) + " but found " + std::string(Value::kindName(found.kind())));
}

void DecodingContext::dataCorrupted(std::string detail) const {
    throw DecodingError(DecodingError::Kind::dataCorrupted, path_, std::move(detail));
}

namespace {

bool isAscii(std::string_view text) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // as ASCII.
    return std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

char asciiLower(char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

bool equalAsciiIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

} // namespace

// Returns a pointer into the object's own members, or null if nothing matches or the value is no
// object. Of several matching members the first wins, with and without regard to case.
const Value::Member *KeyedDecoder::find(std::string_view key, bool anyCase) const {
    const Value::Object *object = object_->ifObject();
    if (object == nullptr) {
        return nullptr;
    }
    if (!anyCase) {
        for (const Value::Member &member : *object) {
            if (member.first == key) {
                return &member;
            }
        }
        return nullptr;
    }
    // Any case, the first member in order: two ASCII keys compare byte by byte, folding only A to Z; a key with other
    // characters (whose lower case may be ASCII, as the Kelvin sign's is "k") through Unicode's lower case, computed
    // for the wanted key only when one needs it.
    const bool asciiKey = isAscii(key);
    std::optional<std::string> wanted;
    for (const Value::Member &member : *object) {
        if (asciiKey && isAscii(member.first)) {
            if (equalAsciiIgnoringCase(member.first, key)) {
                return &member;
            }
            continue;
        }
        if (!wanted) {
            wanted = lowercased(key);
        }
        if (lowercased(member.first) == *wanted) {
            return &member;
        }
    }
    return nullptr;
}

// The path is that of this decoder's context; the key that was sought appears only in the message.
void KeyedDecoder::throwKeyNotFound(std::string_view key) const {
    throw DecodingError(
        DecodingError::Kind::keyNotFound, context_->path(), "No value for the key \"" + std::string(key) + "\"");
}

void KeyedDecoder::throwValueNotFound(std::string_view key) const {
    throw DecodingError(
        DecodingError::Kind::valueNotFound, context_->path(), "Null value for the key \"" + std::string(key) + "\"");
}

namespace detail {

namespace {

// Accepts a text only if the whole of it is one number in range. from_chars stops at the first
// character it can't use, so "12x" fails on the end check, and " 12" fails because it skips no
// leading space.
template <class N> bool parseWhole(std::string_view text, N &out) {
    if (text.empty() || text.front() == '+') {
        return false;
    }
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

} // namespace

// Only the four texts below count, in exactly this case, and only with scalarsFromText. The number
// 1 is a type mismatch, although the text "1" means true.
bool decodeBool(const Value &value, const DecodingContext &context) {
    if (const bool *b = value.ifBool()) {
        return *b;
    }
    if (const std::string *s = value.ifString(); s != nullptr && context.options().scalarsFromText) {
        if (*s == "true" || *s == "1") {
            return true;
        }
        if (*s == "false" || *s == "0") {
            return false;
        }
        context.dataCorrupted("Text \"" + *s + "\" is not a boolean");
    }
    context.typeMismatch("a boolean", value);
}

std::int64_t decodeInteger(const Value &value, const DecodingContext &context) {
    if (const std::int64_t *i = value.ifInteger()) {
        return *i;
    }
    // A real number passes if it is whole and in range: 3.0 gives 3, while 3.5 is corrupt data.
    // The range check has to come before the cast, which is undefined for values that don't fit.
    if (const double *d = value.ifReal()) {
        // 2^63 is exactly representable; anything at or above it does not fit.
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -9223372036854775808.0 && *d < 9223372036854775808.0) {
            return static_cast<std::int64_t>(*d);
        }
        context.dataCorrupted("Number " + std::to_string(*d) + " is not an integer that fits the requested type");
    }
    if (const std::string *s = value.ifString(); s != nullptr && context.options().scalarsFromText) {
        std::int64_t out = 0;
        if (!parseWhole(*s, out)) {
            context.dataCorrupted("Text \"" + *s + "\" is not an integer");
        }
        return out;
    }
    context.typeMismatch("a number", value);
}

// Text is parsed as unsigned before decodeInteger can see it, so it may reach 2^64 - 1. Numbers go
// through the signed type and end at 2^63 - 1.
std::uint64_t decodeUnsigned(const Value &value, const DecodingContext &context) {
    if (const std::string *s = value.ifString(); s != nullptr && context.options().scalarsFromText) {
        std::uint64_t out = 0;
        if (!parseWhole(*s, out)) {
            context.dataCorrupted("Text \"" + *s + "\" is not an unsigned integer");
        }
        return out;
    }
    std::int64_t i = decodeInteger(value, context);
    if (i < 0) {
        context.dataCorrupted("Number " + std::to_string(i) + " does not fit the requested type");
    }
    return static_cast<std::uint64_t>(i);
}

double decodeReal(const Value &value, const DecodingContext &context) {
    if (const double *d = value.ifReal()) {
        return *d;
    }
    if (const std::int64_t *i = value.ifInteger()) {
        // Integers beyond 2^53 may be rounded to the nearest double here.
        return static_cast<double>(*i);
    }
    if (const std::string *s = value.ifString(); s != nullptr && context.options().scalarsFromText) {
        double out = 0;
        // from_chars also reads "inf" and "nan", so a text that parses must still be checked for
        // being finite.
        if (!parseWhole(*s, out) || !std::isfinite(out)) {
            context.dataCorrupted("Text \"" + *s + "\" is not a number");
        }
        return out;
    }
    context.typeMismatch("a number", value);
}

std::string decodeString(const Value &value, const DecodingContext &context) {
    if (const std::string *s = value.ifString()) {
        return *s;
    }
    context.typeMismatch("a string", value);
}

// The result refers either to the value passed in, which must outlive it, or to one shared empty
// object that lives until the program ends.
const Value &objectFor(const Value &value, const DecodingContext &context) {
    static const Value empty = Value::emptyObject();
    if (value.ifObject() != nullptr) {
        return value;
    }
    if (const std::string *s = value.ifString(); s != nullptr && context.options().scalarsFromText) {
        // Text of nothing but whitespace, or none at all, stands for an object without members.
        if (s->find_first_not_of(" \t\r\n") == std::string::npos) {
            return empty;
        }
    }
    context.typeMismatch("an object", value);
}

// The pointers lead into the value passed in and hold only while it lives unchanged.
std::vector<const Value *> elementsFor(const Value &value, const DecodingContext &context) {
    std::vector<const Value *> out;
    if (const Value::Array *array = value.ifArray()) {
        out.reserve(array->size());
        for (const Value &element : *array) {
            out.push_back(&element);
        }
        return out;
    }
    // Whatever is not an array, null included, counts here as a list of one element.
    if (context.options().scalarsFromText) {
        out.push_back(&value);
        return out;
    }
    context.typeMismatch("an array", value);
}

} // namespace detail

} // namespace platform::foundation
