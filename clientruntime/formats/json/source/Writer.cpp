/*
 * Builds a tree of writers and turns it into compact JSON bytes. operator[] finds or adds a named
 * child, the write methods set a node's value, and an absent optional leaves the node as it was,
 * so a node without a value marks one not written. data() first drops such children from the tree,
 * then writes the text directly with appendValue. When a string is not UTF-8 it falls back to
 * converted and the library's dump, so a change to the output has to be made on both paths.
 */
#include "clientruntime/json/Writer.h"

#include "clientruntime/Base64Data.h"
#include "clientruntime/DocumentError.h"
#include "clientruntime/TimestampFormatter.h"
#include "clientruntime/WriterError.h"

#include "platform/foundation/Hex.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace clientruntime::json {

namespace {

constexpr std::size_t kChildRoom = 4;

using ordered_json = nlohmann::ordered_json;

bool hasValue(const Writer &writer) {
    return writer.jsonNode().has_value();
}

// A value JSON has not goes as its text.
ordered_json numberValue(const JSONNode::Number &number) {
    if (const auto *floating = std::get_if<double>(&number)) {
        if (std::isnan(*floating)) {
            return "NaN";
        }
        if (std::isinf(*floating)) {
            return *floating > 0 ? "Infinity" : "-Infinity";
        }
        return *floating;
    }
    return std::visit([](auto n) { return ordered_json(n); }, number);
}

// Throws on a repeated name. For up to 16 children at most 120 comparisons are made and no set is
// allocated; above that a set keeps the cost linear.
void checkDistinctNames(const std::vector<std::shared_ptr<Writer>> &children) {
    auto fail = [](const std::string &name) {
        throw WriterError::invalidType("The JSON object holds the member \"" + name + "\" twice.");
    };
    if (children.size() <= 16) {
        for (std::size_t i = 0; i < children.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (children[i]->nodeInfo() == children[j]->nodeInfo()) {
                    fail(children[i]->nodeInfo().name);
                }
            }
        }
        return;
    }
    std::unordered_set<std::string_view> seen;
    seen.reserve(children.size());
    for (const auto &child : children) {
        if (!seen.insert(child->nodeInfo().name).second) {
            fail(child->nodeInfo().name);
        }
    }
}

// Follows the same cases as appendValue, by recursion, and checks names at each object just as it
// does.
ordered_json converted(const Writer &writer) {
    if (!hasValue(writer)) {
        return nullptr;
    }
    const JSONNode &node = *writer.jsonNode();
    switch (node.kind()) {
        case JSONNode::Kind::bool_:
            return *node.ifBool();
        case JSONNode::Kind::number:
            return numberValue(*node.ifNumber());
        case JSONNode::Kind::string:
            return *node.ifString();
        case JSONNode::Kind::null:
            return nullptr;
        case JSONNode::Kind::array: {
            ordered_json array = ordered_json::array();
            auto &elements = array.get_ref<ordered_json::array_t &>();
            elements.reserve(writer.children().size());
            for (const auto &child : writer.children()) {
                elements.push_back(converted(*child));
            }
            return array;
        }
        case JSONNode::Kind::object: {
            checkDistinctNames(writer.children());
            ordered_json object = ordered_json::object();
            // The names are distinct: the members go in without the map's own linear search.
            auto &members =
                static_cast<ordered_json::object_t::Container &>(object.get_ref<ordered_json::object_t &>());
            members.reserve(writer.children().size());
            for (const auto &child : writer.children()) {
                members.emplace_back(child->nodeInfo().name, converted(*child));
            }
            return object;
        }
    }
    return nullptr;
}

// --- the text straight from the tree, byte for byte what nlohmann-json's compact dump of the converted tree gives
// (its number formatting, its escapes) with every "/" written "\/". A string that is not UTF-8 leaves it for the
// converted tree, whose dump throws as it always has (and after any error the conversion raises first).

struct NotUTF8 {};

// Well-formed UTF-8 (the Unicode standard's table of byte sequences): what the dump accepts.
bool isUTF8(std::string_view s) {
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const auto *const end = p + s.size();
    while (p < end) {
        // Eight ASCII bytes a step.
        while (end - p >= 8) {
            // memcpy reads the word whatever its alignment. A set top bit in one of its eight
            // bytes means a non-ASCII byte, and the bytewise steps below take over.
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if ((word & 0x8080808080808080ULL) != 0) {
                break;
            }
            p += 8;
        }
        if (p == end) {
            break;
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t length = 0;
        // The second byte's range depends on the lead byte: E0 and F0 raise the lower bound to
        // shut out overlong forms, ED lowers the upper one to shut out surrogates, and F4 lowers
        // it to stay within U+10FFFF. Thus ED A0 80 fails, as A0 is above 9F.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // The length is tested first, so a sequence cut off at the end is not read past it.
        if (static_cast<std::size_t>(end - p) < length || p[1] < low || p[1] > high) {
            return false;
        }
        for (std::size_t i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF) {
                return false;
            }
        }
        p += length;
    }
    return true;
}

void append(Data &out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Checks the whole string before adding anything, so a refused one leaves no part of itself in the
// buffer. Text written before it stays there, which data() clears.
void appendString(Data &out, std::string_view s) {
    if (!isUTF8(s)) {
        throw NotUTF8{};
    }
    out.push_back('"');
    // Start of the text not yet copied. Unescaped stretches go in whole: for a/b the slash at
    // index 1 copies a, sets run to 2 and adds \/, and the b follows after the loop.
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c != '/') {
            continue;
        }
        append(out, s.substr(run, i - run));
        run = i + 1;
        out.push_back('\\');
        switch (c) {
            case '\b':
                out.push_back('b');
                break;
            case '\t':
                out.push_back('t');
                break;
            case '\n':
                out.push_back('n');
                break;
            case '\f':
                out.push_back('f');
                break;
            case '\r':
                out.push_back('r');
                break;
            case '"':
            case '\\':
            case '/':
                out.push_back(c);
                break;
            default: {
                using platform::foundation::hexDigit;
                const char escape[] = {'u', '0', '0', hexDigit(c >> 4), hexDigit(c)};
                append(out, std::string_view(escape, sizeof escape));
            }
        }
    }
    append(out, s.substr(run));
    out.push_back('"');
}

void appendNumber(Data &out, const JSONNode::Number &number) {
    char text[64];
    char *end = text;
    if (const auto *floating = std::get_if<double>(&number)) {
        if (std::isnan(*floating)) {
            // Quoted, so that the text stays valid JSON and floatingValue in the reader takes it
            // back.
            appendString(out, "NaN");
            return;
        }
        if (std::isinf(*floating)) {
            appendString(out, *floating > 0 ? "Infinity" : "-Infinity");
            return;
        }
        // The library's own to_chars keeps the format of its dump: 1.0 is written 1.0, where
        // std::to_chars would give 1.
        end = ::nlohmann::detail::to_chars(text, text + sizeof text, *floating);
    } else {
        end = std::visit([&](auto n) { return std::to_chars(text, text + sizeof text, n).ptr; }, number);
    }
    append(out, std::string_view(text, static_cast<std::size_t>(end - text)));
}

// Appends in one pass, recursing once per level. An error leaves the buffer half written, so a
// caller must discard or clear it.
void appendValue(Data &out, const Writer &writer) {
    if (!hasValue(writer)) {
        append(out, "null");
        return;
    }
    const JSONNode &node = *writer.jsonNode();
    switch (node.kind()) {
        case JSONNode::Kind::bool_:
            append(out, *node.ifBool() ? "true" : "false");
            return;
        case JSONNode::Kind::number:
            appendNumber(out, *node.ifNumber());
            return;
        case JSONNode::Kind::string:
            appendString(out, *node.ifString());
            return;
        case JSONNode::Kind::null:
            append(out, "null");
            return;
        case JSONNode::Kind::array: {
            out.push_back('[');
            bool first = true;
            for (const auto &child : writer.children()) {
                if (!first) {
                    out.push_back(',');
                }
                first = false;
                appendValue(out, *child);
            }
            out.push_back(']');
            return;
        }
        case JSONNode::Kind::object: {
            checkDistinctNames(writer.children());
            out.push_back('{');
            bool first = true;
            for (const auto &child : writer.children()) {
                if (!first) {
                    out.push_back(',');
                }
                first = false;
                appendString(out, child->nodeInfo().name);
                out.push_back(':');
                appendValue(out, *child);
            }
            out.push_back('}');
            return;
        }
    }
}

// The double nearest to the float's shortest text: 0.1f is written 0.1, not 0.10000000149011612.
double widened(float value) {
    // to_chars would write inf or nan; such a value needs no rounding and goes on as it is.
    if (!std::isfinite(value)) {
        return value;
    }
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double wide = 0;
    if (std::from_chars(text, written.ptr, wide).ec != std::errc()) {
        return value;
    }
    return wide;
}

} // namespace

Writer::Writer(NodeInfo nodeInfo) : nodeInfo_(std::move(nodeInfo)) {}

Writer::Writer(NodeInfo nodeInfo, std::weak_ptr<Writer> parent)
    : nodeInfo_(std::move(nodeInfo)), parent_(std::move(parent)) {}

// The child's link to this writer is set only if a shared_ptr owns this writer; without it data()
// on the child could not find its parent.
std::shared_ptr<Writer> Writer::appendChild(NodeInfo nodeInfo) {
    if (children_.empty()) {
        // Room for a small structure's members at once, rather than growing by one, two and four.
        children_.reserve(kChildRoom);
    }
    children_.push_back(std::make_shared<Writer>(std::move(nodeInfo), weak_from_this()));
    return children_.back();
}

// Makes this node an object whatever it held, so {} is written even if the child never gets a
// value. Asking again for the same member returns the same child and adds no duplicate.
std::shared_ptr<Writer> Writer::operator[](const NodeInfo &nodeInfo) {
    jsonNode_ = JSONNode::object();
    for (const std::shared_ptr<Writer> &child : children_) {
        if (child->nodeInfo_ == nodeInfo) {
            return child;
        }
    }
    return appendChild(nodeInfo);
}

// Absent leaves the node as it was, as in the other write methods with an optional: a child never
// written to has no node, and data() drops it.
void Writer::writeBool(std::optional<bool> value) {
    if (value) {
        jsonNode_ = JSONNode::boolean(*value);
    }
}

void Writer::writeString(std::optional<std::string> value) {
    if (value) {
        jsonNode_ = JSONNode::string(std::move(*value));
    }
}

void Writer::writeNumber(JSONNode::Number number) {
    jsonNode_ = JSONNode::number(number);
}

void Writer::writeDouble(std::optional<double> value) {
    if (value) {
        writeNumber(*value);
    }
}

void Writer::writeFloat(std::optional<float> value) {
    if (value) {
        writeNumber(widened(*value));
    }
}

void Writer::writeInt(std::optional<std::int64_t> value) {
    if (value) {
        writeNumber(*value);
    }
}

void Writer::writeInt8(std::optional<std::int8_t> value) {
    if (value) {
        writeNumber(static_cast<std::int64_t>(*value));
    }
}

void Writer::writeInt16(std::optional<std::int16_t> value) {
    if (value) {
        writeNumber(static_cast<std::int64_t>(*value));
    }
}

void Writer::writeUInt8(std::optional<std::uint8_t> value) {
    if (value) {
        writeNumber(static_cast<std::int64_t>(*value));
    }
}

void Writer::writeData(const std::optional<Data> &value) {
    if (value) {
        writeString(base64Text(*value));
    }
}

// Writes a document by its type, recursing for lists and maps. The children stay in this writer,
// so a type that throws further down leaves what was written before it in place.
void Writer::writeDocument(const std::optional<Document> &value) {
    if (!value) {
        return;
    }
    const Document &document = *value;
    switch (document.type()) {
        case ShapeType::blob:
            writeData(document.asBlob());
            return;
        case ShapeType::boolean:
            writeBool(document.asBoolean());
            return;
        case ShapeType::string:
            writeString(document.asString());
            return;
        case ShapeType::timestamp:
            writeTimestamp(document.asTimestamp(), TimestampFormat::dateTime);
            return;
        case ShapeType::byte:
            writeInt8(document.asByte());
            return;
        case ShapeType::short_:
            writeInt16(document.asShort());
            return;
        case ShapeType::integer:
            writeInt(document.asInteger());
            return;
        case ShapeType::long_:
            writeInt(document.asLong());
            return;
        case ShapeType::bigInteger:
            writeInt(document.asBigInteger());
            return;
        case ShapeType::float_:
            writeFloat(document.asFloat());
            return;
        case ShapeType::double_:
            writeDouble(document.asDouble());
            return;
        case ShapeType::bigDecimal:
            writeDouble(document.asBigDecimal());
            return;
        case ShapeType::list: {
            const std::vector<Document> elements = document.asList();
            // Elements are children named "0", "1" and so on; appendValue ignores the names for an
            // array and keeps the order.
            for (std::size_t i = 0; i < elements.size(); ++i) {
                (*this)[NodeInfo(std::to_string(i))]->writeDocument(elements[i]);
            }
            // Must follow the loop, since operator[] sets an object each time; set before it, the
            // list would be written as an object with the members "0", "1" and so on. It also
            // gives an empty list its [].
            jsonNode_ = JSONNode::array();
            return;
        }
        case ShapeType::map: {
            for (const auto &[key, member] : document.asStringMap()) {
                (*this)[NodeInfo(key)]->writeDocument(member);
            }
            // Needed for an empty map, where operator[] has not run: it becomes {} and not an
            // unset node.
            jsonNode_ = JSONNode::object();
            return;
        }
        case ShapeType::structure:
            // An explicit null keeps its place; left unset, the node would be dropped and later
            // list elements would move up.
            writeNull();
            return;
        default:
            throw DocumentError::invalidJSONData();
    }
}

void Writer::writeTimestamp(std::optional<Instant> value, TimestampFormat format) {
    if (!value) {
        return;
    }
    if (format == TimestampFormat::epochSeconds) {
        writeDouble(value->time_since_epoch().count());
    } else {
        writeString(TimestampFormatter(format).string(*value));
    }
}

// Null counts as written, so data() keeps the member, unlike one whose optional was absent.
void Writer::writeNull() {
    jsonNode_ = JSONNode::null();
}

// Changes the tree as well as reading it: unset children are removed for good before the text is
// made. Throws WriterError for a repeated member name or a string that is not UTF-8.
Data Writer::data() {
    if (!hasValue(*this)) {
        // Nothing was written here: the node leaves its parent's tree, and is null.
        if (const std::shared_ptr<Writer> parent = parent_.lock()) {
            // The parent's pointer may be one of the owners of this writer, so the caller has to
            // hold a shared_ptr of its own across the call.
            std::erase_if(
                parent->children_, [this](const std::shared_ptr<Writer> &child) { return child.get() == this; });
        }
        parent_.reset();
    } else {
        // A stack in place of recursion; order does not matter, as each step touches only one
        // writer's children. A child that is set stays even when everything below it is dropped:
        // root["a"]["b"] with b unwritten gives {"a":{}}.
        std::vector<Writer *> pending{this};
        while (!pending.empty()) {
            Writer *writer = pending.back();
            pending.pop_back();
            std::erase_if(writer->children_, [](const std::shared_ptr<Writer> &child) {
                if (hasValue(*child)) {
                    return false;
                }
                // Code may still hold the dropped child. With its link cleared it is a root of its
                // own, and later writes to it do not reach this tree.
                child->parent_.reset();
                return true;
            });
            for (const auto &child : writer->children_) {
                pending.push_back(child.get());
            }
        }
    }
    Data bytes;
    bytes.reserve(256);
    try {
        // NotUTF8 alone leads to the second path; a WriterError for a repeated name goes straight
        // to the caller.
        appendValue(bytes, *this);
        return bytes;
    } catch (const NotUTF8 &) {
    }
    std::string text;
    try {
        // Strict makes the dump throw type_error on text that is not UTF-8, which becomes the
        // WriterError below; false leaves non-ASCII characters unescaped, as appendString does.
        text = converted(*this).dump(-1, ' ', false, ordered_json::error_handler_t::strict);
    } catch (const ordered_json::type_error &error) {
        throw WriterError::invalidType(error.what());
    }
    // Outside strings JSON has no "/": every one is inside a string, and is escaped there.
    bytes.clear();
    bytes.reserve(text.size() + 16);
    for (const char c : text) {
        if (c == '/') {
            bytes.push_back('\\');
        }
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    return bytes;
}

} // namespace clientruntime::json
