/*
 * Supplies the base behaviour of documents and the equality between them. The typed accessors here
 * throw a type mismatch, so a document kind has to override those for the values it can give.
 * isEqual first compares the types, then reads both sides through the accessor of that type; lists
 * and maps call it again for each pair of members, so nested documents are compared by the same
 * rules.
 */
#include "clientruntime/WrenfoldDocument.h"

#include "clientruntime/Document.h"
#include "clientruntime/DocumentError.h"

#include "platform/foundation/Text.h"

#include <exception>

namespace clientruntime {

namespace {

// Since this never returns, the accessors below need no return statement. The text comes from the
// document's own description, as in: Expected boolean, got StringDocument(value: "a").
[[noreturn]] void mismatch(std::string_view expected, const WrenfoldDocument &document) {
    throw DocumentError::typeMismatch("Expected " + std::string(expected) + ", got " + document.description());
}

bool sameList(const WrenfoldDocument &left, const WrenfoldDocument &right) {
    const std::vector<Document> a = left.asList();
    const std::vector<Document> b = right.asList();
    // The sizes must agree before the loop, which indexes both lists by the length of the first.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!WrenfoldDocument::isEqual(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

bool sameMap(const WrenfoldDocument &left, const WrenfoldDocument &right) {
    const std::map<std::string, Document> a = left.asStringMap();
    const std::map<std::string, Document> b = right.asStringMap();
    // Keys are unique, so with equal sizes it is enough to look up each key of one map in the
    // other; without this test, extra keys on the right would go unnoticed.
    if (a.size() != b.size()) {
        return false;
    }
    for (const auto &[key, value] : a) {
        auto found = b.find(key);
        if (found == b.end() || !WrenfoldDocument::isEqual(value, found->second)) {
            return false;
        }
    }
    return true;
}

bool sameValue(ShapeType type, const WrenfoldDocument &left, const WrenfoldDocument &right) {
    switch (type) {
        case ShapeType::blob:
            return left.asBlob() == right.asBlob();
        case ShapeType::boolean:
            return left.asBoolean() == right.asBoolean();
        case ShapeType::string:
            return platform::foundation::equalCanonically(left.asString(), right.asString());
        case ShapeType::timestamp:
            return left.asTimestamp() == right.asTimestamp();
        case ShapeType::byte:
            return left.asByte() == right.asByte();
        case ShapeType::short_:
            return left.asShort() == right.asShort();
        case ShapeType::integer:
            return left.asInteger() == right.asInteger();
        case ShapeType::long_:
            return left.asLong() == right.asLong();
        case ShapeType::bigInteger:
            return left.asBigInteger() == right.asBigInteger();
        case ShapeType::float_:
            // The usual floating comparison holds for this and the double cases: NaN is unequal
            // even to itself, and 0.0 equals -0.0.
            return left.asFloat() == right.asFloat();
        case ShapeType::double_:
            return left.asDouble() == right.asDouble();
        case ShapeType::bigDecimal:
            return left.asBigDecimal() == right.asBigDecimal();
        case ShapeType::list:
            return sameList(left, right);
        case ShapeType::map:
            return sameMap(left, right);
        case ShapeType::structure:
            return true; // the null document
        default:
            return false; // document, enum, intEnum, set, and the kinds after structure
    }
}

} // namespace

bool WrenfoldDocument::asBoolean() const {
    mismatch("boolean", *this);
}
std::string WrenfoldDocument::asString() const {
    mismatch("string", *this);
}
std::vector<Document> WrenfoldDocument::asList() const {
    mismatch("list", *this);
}
std::map<std::string, Document> WrenfoldDocument::asStringMap() const {
    mismatch("map", *this);
}
std::int64_t WrenfoldDocument::size() const {
    // The size can be asked of a document that has none: it answers -1 where the accessors throw.
    return -1;
}
std::int8_t WrenfoldDocument::asByte() const {
    mismatch("byte", *this);
}
std::int16_t WrenfoldDocument::asShort() const {
    mismatch("short", *this);
}
std::int64_t WrenfoldDocument::asInteger() const {
    mismatch("int", *this);
}
std::int64_t WrenfoldDocument::asLong() const {
    mismatch("long", *this);
}
float WrenfoldDocument::asFloat() const {
    mismatch("float", *this);
}
double WrenfoldDocument::asDouble() const {
    mismatch("double", *this);
}
std::int64_t WrenfoldDocument::asBigInteger() const {
    mismatch("BigInteger", *this);
}
double WrenfoldDocument::asBigDecimal() const {
    mismatch("BigDecimal", *this);
}
Data WrenfoldDocument::asBlob() const {
    mismatch("blob", *this);
}
Instant WrenfoldDocument::asTimestamp() const {
    mismatch("timestamp", *this);
}
std::optional<Document> WrenfoldDocument::getMember(std::string_view) const {
    mismatch("a map, structure, or union document", *this);
}

bool WrenfoldDocument::isEqual(const WrenfoldDocument &left, const WrenfoldDocument &right) {
    const ShapeType type = left.type();
    // The types must be the same, so an integer 1 and a long 1 are unequal. The first test relies
    // on the order in which ShapeType declares its kinds: one placed after structure is never
    // equal, even to itself.
    if (type > ShapeType::structure || right.type() != type) {
        return false;
    }
    // The accessors report failure by throwing, and the comparison turns that into a plain answer.
    // Nested members come through isEqual too, so a failure inside one makes that pair unequal,
    // and with it the list or map around it.
    try {
        return sameValue(type, left, right);
    } catch (const std::exception &) {
        return false; // an accessor that fails makes the documents unequal
    }
}

} // namespace clientruntime
