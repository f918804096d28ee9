/*
 * Parses JSON text into a tree of readers and reads typed values out of it. parseTree feeds the
 * parser's events to a TreeBuilder, whose open_ stack links each new reader to its parent; if a
 * number overflows, the text is patched and parsed once more. Reader::from wraps the result,
 * operator[] walks down by name, and the read methods convert the node they stand on. A missing
 * member gives a reader without a node, so lookups chain without checks and a read at the end
 * gives no value.
 */
#include "clientruntime/json/Reader.h"

#include "ParseTree.h"

#include "clientruntime/Base64Data.h"
#include "clientruntime/BooleanDocument.h"
#include "clientruntime/DoubleDocument.h"
#include "clientruntime/ListDocument.h"
#include "clientruntime/NullDocument.h"
#include "clientruntime/StringDocument.h"
#include "clientruntime/StringMapDocument.h"
#include "clientruntime/TimestampFormatter.h"
#include "clientruntime/json/JSONError.h"

#include "platform/foundation/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

namespace clientruntime::json {

namespace detail {

// Builds the reader tree straight from the parser's events: no parsed value in between, and no recursion however
// deep the text nests (the parser keeps its own stack, and so does this).
class TreeBuilder {
public:
    using json = nlohmann::json;

    // To be called once, after sax_parse, as it moves the root out. tooDeep_ is looked at first
    // because stopping the parser in add also makes parsed false, which would otherwise read as
    // malformed.
    ParsedTree finish(bool parsed) {
        ParsedTree tree;
        if (tooDeep_) {
            tree.outcome = ParsedTree::Outcome::tooDeep;
        } else if (parsed && root_) {
            tree.outcome = ParsedTree::Outcome::parsed;
            tree.root = std::move(root_);
        }
        return tree;
    }

    bool null() { return add(JSONNode::null(), false); }
    bool boolean(bool value) { return add(JSONNode::boolean(value), false); }
    bool number_integer(json::number_integer_t value) { return add(JSONNode::number(value), false); }
    bool number_unsigned(json::number_unsigned_t value) { return add(JSONNode::number(value), false); }
    bool number_float(json::number_float_t value, const json::string_t &) {
        return add(JSONNode::number(value), false);
    }
    // The parser's token buffer is copied, not taken: taken, it would grow again from nothing, in steps, for each
    // long text after it; kept, it grows once to the longest token.
    bool string(json::string_t &value) { return add(JSONNode::string(value), false); }
    bool binary(json::binary_t &) { throw JSONError::unknownJSONContent(); }
    bool start_object(std::size_t) { return add(JSONNode::object(), true); }
    // Comes before the member's value, so the name waits in key_ until add takes it.
    bool key(json::string_t &value) {
        key_ = value;
        return true;
    }
    bool end_object() {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return add(JSONNode::array(), true); }
    bool end_array() {
        open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error) {
        // 406: a number no double holds ("1e400"), where the parser stops.
        numberOverflow_ = error.id == 406;
        return false;
    }
    [[nodiscard]] bool numberOverflow() const { return numberOverflow_; }

private:
    // Links one value into the tree and, if it opens a container, makes it the parent of what
    // follows. Returning false stops the parser.
    bool add(JSONNode node, bool opens) {
        // Only containers are checked, so one at depth kMaxNestingDepth is refused while a scalar
        // there is still taken.
        if (opens && open_.size() >= Reader::kMaxNestingDepth) {
            tooDeep_ = true;
            return false;
        }
        Reader *parent = open_.empty() ? nullptr : open_.back();
        NodeInfo name;
        if (parent != nullptr && parent->jsonNode_->kind() == JSONNode::Kind::object) {
            // Elements of an array keep an empty name. The moved-from key_ is assigned again by
            // the next key event.
            name.name = std::move(key_);
        }
        auto reader = std::make_shared<Reader>(
            std::move(name),
            std::move(node),
            parent != nullptr ? parent->weak_from_this() : std::weak_ptr<const Reader>());
        // Taken before the pointer is moved away. The address stays good while children_ grows,
        // since the vector moves the shared pointers and not the readers.
        Reader *added = reader.get();
        if (parent == nullptr) {
            root_ = std::move(reader);
        } else {
            // Room for four at the first: most objects and arrays of a body hold a few, and growing from one takes
            // a block at one, two and four.
            if (parent->children_.empty()) {
                parent->children_.reserve(4);
            }
            parent->children_.push_back(std::move(reader));
        }
        if (opens) {
            open_.push_back(added);
        }
        return true;
    }

    // Owns the whole tree; the parent links are weak, so no cycle keeps it alive.
    std::shared_ptr<Reader> root_;
    // The containers still open, outermost first; borrowed from the tree under root_.
    std::vector<Reader *> open_;
    std::string key_;
    bool tooDeep_ = false;
    bool numberOverflow_ = false;
};

static bool isNumberCharacter(std::uint8_t c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// |data| with each number no double holds written as null (padded with spaces to its length), so that it reads as
// absent, as any other value no read can take, and the rest of the document as it is. One pass over the text: the
// characters of numbers outside strings.
static Data withOverflowingNumbersAsNull(const Data &data) {
    Data text = data;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so that an escaped quote does not end the string.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        // A number starts with a minus or a digit, so the e of true or false is not taken for one.
        if (c != '-' && (c < '0' || c > '9')) {
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isNumberCharacter(text[end])) {
            ++end;
        }
        // Out of range with no negative exponent: too large rather than too small (which the parser takes as 0).
        const auto *first = reinterpret_cast<const char *>(text.data() + i);
        const auto *last = reinterpret_cast<const char *>(text.data() + end);
        double value = 0;
        const bool overflows = std::from_chars(first, last, value).ec == std::errc::result_out_of_range &&
                               std::string_view(first, end - i).find("e-") == std::string_view::npos &&
                               std::string_view(first, end - i).find("E-") == std::string_view::npos;
        // 1e400 becomes null and one space. At least four characters are needed to hold the word
        // null without running into what follows.
        if (overflows && end - i >= 4) {
            std::fill(
                text.begin() + static_cast<std::ptrdiff_t>(i), text.begin() + static_cast<std::ptrdiff_t>(end), ' ');
            std::copy_n("null", 4, text.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // The loop's own ++i then lands on the first character after the number.
        i = end - 1;
    }
    return text;
}

// A failed first parse is tried again only for an overflowing number, and with a fresh builder, as
// the first may hold a half-built tree. The second result stands even when the text is malformed
// further on.
ParsedTree parseTree(const Data &data) {
    TreeBuilder builder;
    const bool parsed = nlohmann::json::sax_parse(data.begin(), data.end(), &builder);
    if (!parsed && builder.numberOverflow()) {
        const Data text = withOverflowingNumbersAsNull(data);
        TreeBuilder again;
        const bool parsedAgain = nlohmann::json::sax_parse(text.begin(), text.end(), &again);
        return again.finish(parsedAgain);
    }
    return builder.finish(parsed);
}

// Recurses once per level, which the builder's nesting limit bounds for parsed trees. The reader
// must hold a node, as jsonNode is dereferenced unchecked.
Document documentOf(const Reader &reader) {
    const JSONNode &node = *reader.jsonNode();
    switch (node.kind()) {
        case JSONNode::Kind::bool_:
            return BooleanDocument(*node.ifBool());
        case JSONNode::Kind::number:
            return DoubleDocument(std::visit([](auto n) { return static_cast<double>(n); }, *node.ifNumber()));
        case JSONNode::Kind::string:
            return StringDocument(*node.ifString());
        case JSONNode::Kind::null:
            return NullDocument();
        case JSONNode::Kind::array: {
            std::vector<Document> elements;
            elements.reserve(reader.children().size());
            for (const auto &child : reader.children()) {
                elements.push_back(documentOf(*child));
            }
            return ListDocument(std::move(elements));
        }
        case JSONNode::Kind::object: {
            std::map<std::string, Document> members;
            for (const auto &child : reader.children()) {
                // A repeated name keeps its last value: {"a":1,"a":2} gives 2, while findChild on
                // the same reader returns the first.
                members.insert_or_assign(child->nodeInfo().name, documentOf(*child));
            }
            return StringMapDocument(std::move(members));
        }
    }
    return NullDocument();
}

} // namespace detail

namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The integer value of a number, a fraction cut toward zero; none outside the signed 64-bit range or not finite.
std::optional<std::int64_t> integerValue(const JSONNode::Number &number) {
    if (const auto *integer = std::get_if<std::int64_t>(&number)) {
        return *integer;
    }
    if (const auto *unsignedInteger = std::get_if<std::uint64_t>(&number)) {
        // 9223372036854775808 is one past the signed maximum and gives none rather than a negative
        // number.
        if (*unsignedInteger > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(*unsignedInteger);
    }
    const double cut = std::trunc(std::get<double>(number));
    // -2^63 <= cut < 2^63; NaN fails both.
    if (!(cut >= -0x1p63 && cut < 0x1p63)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(cut);
}

// Gives none instead of wrapping: 128 does not fit std::int8_t and would come out as -128.
template <typename Integer> std::optional<Integer> narrowed(std::optional<std::int64_t> value) {
    if (!value || !std::in_range<Integer>(*value)) {
        return std::nullopt;
    }
    return static_cast<Integer>(*value);
}

// The three texts that stand for numbers JSON has not.
template <typename Floating> std::optional<Floating> nonFiniteText(const std::string &text) {
    if (text == "NaN") {
        return std::numeric_limits<Floating>::quiet_NaN();
    }
    if (text == "Infinity") {
        return std::numeric_limits<Floating>::infinity();
    }
    if (text == "-Infinity") {
        return -std::numeric_limits<Floating>::infinity();
    }
    return std::nullopt;
}

// Takes a number or one of the three texts; a string such as "1.5" gives none, so quoted numbers
// are not parsed.
template <typename Floating> std::optional<Floating> floatingValue(const std::optional<JSONNode> &node) {
    if (!node) {
        return std::nullopt;
    }
    if (const auto *number = node->ifNumber()) {
        return std::visit([](auto n) { return static_cast<Floating>(n); }, *number);
    }
    if (const auto *text = node->ifString()) {
        return nonFiniteText<Floating>(*text);
    }
    return std::nullopt;
}

// Gives the shortest text that reads back as the same number, whatever the locale. A double needs
// at most 24 characters and a 64-bit integer 20, so 32 cannot run out.
std::string decimalText(const JSONNode::Number &number) {
    char text[32];
    const auto written = std::visit([&](auto n) { return std::to_chars(text, text + sizeof text, n); }, number);
    return std::string(text, written.ptr);
}

} // namespace

// asciiName_ is worked out once, to spare findChild a scan of each child's name per lookup. It
// reads the member nodeInfo_, as the parameter has been moved from, so nodeInfo_ must be declared
// before it.
Reader::Reader(NodeInfo nodeInfo, std::optional<JSONNode> jsonNode, std::weak_ptr<const Reader> parent)
    : nodeInfo_(std::move(nodeInfo)), jsonNode_(std::move(jsonNode)), parent_(std::move(parent)),
      asciiName_(isAscii(nodeInfo_.name)) {}

// Empty data gives a reader without a node, malformed text gives an empty object in which lookups
// find nothing, and too deep nesting throws.
std::shared_ptr<Reader> Reader::from(const Data &data) {
    if (data.empty()) {
        return std::make_shared<Reader>(NodeInfo(), std::nullopt, std::weak_ptr<const Reader>());
    }
    detail::ParsedTree tree = detail::parseTree(data);
    switch (tree.outcome) {
        case detail::ParsedTree::Outcome::parsed:
            return std::move(tree.root);
        case detail::ParsedTree::Outcome::malformed:
            return std::make_shared<Reader>(NodeInfo(), JSONNode::object(), std::weak_ptr<const Reader>());
        case detail::ParsedTree::Outcome::tooDeep:
            break;
    }
    throw ReaderError::invalidType("The JSON nests arrays and objects deeper than 512 levels.");
}

// False both for a missing value and for an explicit null; readNullIfPresent tells the two apart.
bool Reader::hasContent() const {
    return jsonNode_ && jsonNode_->kind() != JSONNode::Kind::null;
}

// The reader made for a missing member is not added to children_, so a lookup changes nothing. Its
// link back is set only if a shared_ptr owns this reader.
std::shared_ptr<Reader> Reader::operator[](const NodeInfo &nodeInfo) const {
    if (const std::shared_ptr<Reader> *child = findChild(nodeInfo.name)) {
        return *child;
    }
    return std::make_shared<Reader>(nodeInfo, std::nullopt, weak_from_this());
}

std::shared_ptr<Reader> Reader::operator[](std::string_view name) const {
    if (const std::shared_ptr<Reader> *child = findChild(name)) {
        return *child;
    }
    return std::make_shared<Reader>(NodeInfo(name), std::nullopt, weak_from_this());
}

// Linear search, first match wins. The pointer leads into children_ and must not outlive a change
// to it. Canonical comparison runs only when one of the names has non-ASCII characters, so an é
// written as one code point finds an e followed by a combining accent.
const std::shared_ptr<Reader> *Reader::findChild(std::string_view name) const {
    const bool ascii = isAscii(name);
    for (const std::shared_ptr<Reader> &child : children_) {
        const std::string &childName = child->nodeInfo_.name;
        // Two ASCII texts are canonically equivalent only when they are equal.
        if (childName == name ||
            ((!ascii || !child->asciiName_) && platform::foundation::equalCanonically(childName, name))) {
            return &child;
        }
    }
    return nullptr;
}

std::optional<std::string> Reader::readStringIfPresent() const {
    const std::string *text = jsonNode_ ? jsonNode_->ifString() : nullptr;
    return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
}

// Goes by readIntIfPresent, so a fraction is cut before the range check: 127.9 gives 127 and 128
// gives none.
std::optional<std::int8_t> Reader::readInt8IfPresent() const {
    return narrowed<std::int8_t>(readIntIfPresent());
}

std::optional<std::int16_t> Reader::readInt16IfPresent() const {
    return narrowed<std::int16_t>(readIntIfPresent());
}

std::optional<std::int64_t> Reader::readIntIfPresent() const {
    const JSONNode::Number *number = jsonNode_ ? jsonNode_->ifNumber() : nullptr;
    return number != nullptr ? integerValue(*number) : std::nullopt;
}

std::optional<float> Reader::readFloatIfPresent() const {
    return floatingValue<float>(jsonNode_);
}

std::optional<double> Reader::readDoubleIfPresent() const {
    return floatingValue<double>(jsonNode_);
}

std::optional<bool> Reader::readBoolIfPresent() const {
    const bool *value = jsonNode_ ? jsonNode_->ifBool() : nullptr;
    return value != nullptr ? std::optional<bool>(*value) : std::nullopt;
}

std::optional<Data> Reader::readDataIfPresent() const {
    const std::string *text = jsonNode_ ? jsonNode_->ifString() : nullptr;
    return text != nullptr ? dataOfBase64(*text) : std::nullopt;
}

// An explicit null gives a NullDocument; a missing node gives none.
std::optional<Document> Reader::readDocumentIfPresent() const {
    if (!jsonNode_) {
        return std::nullopt;
    }
    return detail::documentOf(*this);
}

std::optional<Instant> Reader::readTimestampIfPresent(TimestampFormat format) const {
    if (!jsonNode_) {
        return std::nullopt;
    }
    const TimestampFormatter formatter(format);
    if (const std::string *text = jsonNode_->ifString()) {
        return formatter.date(*text);
    }
    if (const JSONNode::Number *number = jsonNode_->ifNumber()) {
        return formatter.date(decimalText(*number));
    }
    return std::nullopt;
}

// None when there is no node, true for a JSON null, false for any other value.
std::optional<bool> Reader::readNullIfPresent() const {
    if (!jsonNode_) {
        return std::nullopt;
    }
    return jsonNode_->kind() == JSONNode::Kind::null;
}

} // namespace clientruntime::json
