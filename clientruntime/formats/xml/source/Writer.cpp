/*
 * Turns a tree of writers into XML bytes. Callers grow the tree through operator[], which adds a
 * child in an arena shared by the nodes below the first writer, and data() then walks it depth
 * first with a Serializer. The walk keeps a stack of the open elements' namespace declarations,
 * against which attribute prefixes are resolved, so the stack has to stay in step with the
 * recursion. Text that XML cannot hold ends the walk with an XMLError, and no partial output is
 * returned.
 */
#include "clientruntime/xml/Writer.h"

#include "Arena.h"
#include "LibXml.h"

#include "clientruntime/NodePath.h"
#include "clientruntime/xml/XMLError.h"

#include <libxml/chvalid.h>
#include <libxml/xmlstring.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <string_view>

namespace clientruntime::xml {

namespace {

// UTF-8 made of the characters XML 1.0 can hold.
bool isXmlText(std::string_view text) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        // ASCII from 0x20 up needs no decoding; control characters go on to xmlIsCharQ, which
        // accepts only tab, newline and carriage return among them.
        if (bytes[i] >= 0x20 && bytes[i] < 0x80) {
            ++i;
            continue;
        }
        int length = static_cast<int>(std::min<std::size_t>(text.size() - i, 4));
        const int c = xmlGetUTF8Char(bytes + i, &length);
        if (c < 0 || !xmlIsCharQ(c)) {
            return false;
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

// Empty content still counts, so a writer set to an empty string is written, while one with no
// content, no children and no collection mark leaves no trace in the output. Children count even
// if none of them would be written.
bool producesNode(const Writer &writer) {
    return writer.content() || !writer.children().empty() || writer.isCollection();
}

// The text libxml2 keeps of a name or URI it is given as a C string: up to the first NUL.
std::string_view cText(const std::string &text) {
    return std::string_view(text.c_str());
}

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// The text as one element written by libxml2's xmlNodeDump would be, for the tree this writer would build there
// (an element a writer, its text first, its namespace declaration, its attributes, its elements), byte for byte:
// the tree and the dump cost more than the text itself.
class Serializer {
public:
    explicit Serializer(Data &out) : out_{out} {}

    void element(const Writer &writer) {
        const std::string_view name = cText(writer.nodeInfo().name());
        out_ += '<';
        out_ += name;
        const std::optional<NodeInfo::Namespace> &declared = writer.nodeInfo().namespaceDef();
        // libxml2 binds no prefix "xml": the predefined one stands.
        const bool declares = declared && cText(declared->prefix) != "xml";
        if (declares) {
            namespaceDeclaration(*declared);
        }
        // One entry per open element, null if it declares nothing, so each return can pop exactly
        // one. Pushed before the attributes are written, because their prefixes may name this
        // element's own declaration.
        scopes_.push_back(declares ? &*declared : nullptr);
        attributes(writer);
        const std::string *text = writer.content() && !writer.content()->empty() ? &*writer.content() : nullptr;
        if (text != nullptr && text->size() > static_cast<std::size_t>(INT_MAX)) {
            throw XMLError("XML text was invalid");
        }
        // Settled before the tag is closed, since it decides between a self-closing tag and a
        // separate end tag; attribute children do not count.
        bool hasElements = false;
        for (const auto &child : writer.children()) {
            if (child->nodeInfo().location() == NodeInfo::Location::element && producesNode(*child)) {
                hasElements = true;
                break;
            }
        }
        if (text == nullptr && !hasElements) {
            out_ += "/>";
            scopes_.pop_back();
            return;
        }
        out_ += '>';
        if (text != nullptr) {
            escapeText(*text);
        }
        for (const auto &child : writer.children()) {
            if (child->nodeInfo().location() == NodeInfo::Location::element && producesNode(*child)) {
                element(*child);
            }
        }
        out_ += "</";
        out_ += name;
        out_ += '>';
        scopes_.pop_back();
    }

private:
    // One attribute to write, borrowing its name and value from the child writer, so the tree must
    // not change while the list is in use.
    struct Attribute {
        // What libxml2 tells attributes apart by: the local name and the URI of the namespace its prefix names
        // (none without one).
        std::string_view local;
        std::optional<std::string_view> uri;
        std::string_view written;
        const std::string *value;
    };

    // Run on attribute values before they are queued, because escapeAttribute decodes without
    // testing for errors.
    static void checked(std::string_view text) {
        if (!isXmlText(text)) {
            throw XMLError("XML text was invalid");
        }
    }

    void namespaceDeclaration(const NodeInfo::Namespace &ns) {
        // An empty prefix is none (a default namespace); any other is given as its C string.
        out_ += ns.prefix.empty() ? " xmlns=" : " xmlns:";
        if (!ns.prefix.empty()) {
            out_ += cText(ns.prefix);
            out_ += '=';
        }
        const std::string_view uri = cText(ns.uri);
        // libxml2's quoting: single quotes around a text with a double one, unless it holds both kinds.
        const bool doubleQuote = uri.find('"') != std::string_view::npos;
        // With double quotes only, as in a"b, the URI goes unchanged between single quotes; a URI
        // with both kinds falls through to double quotes, its own double ones escaped.
        if (doubleQuote && uri.find('\'') == std::string_view::npos) {
            out_ += '\'';
            out_ += uri;
            out_ += '\'';
            return;
        }
        out_ += '"';
        for (const char c : uri) {
            if (c == '"') {
                out_ += "&quot;";
            } else {
                out_ += c;
            }
        }
        out_ += '"';
    }

    // The URI a prefix names here: the nearest declaration up the tree, or the predefined "xml".
    [[nodiscard]] std::optional<std::string_view> resolve(std::string_view prefix) const {
        // Innermost first, so an inner declaration of p hides an outer one. Default namespaces are
        // skipped: in XML they do not apply to attributes.
        for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
            if (*scope != nullptr && !(*scope)->prefix.empty() && cText((*scope)->prefix) == prefix) {
                return cText((*scope)->uri);
            }
        }
        if (prefix == "xml") {
            return kXmlNamespace;
        }
        return std::nullopt;
    }

    // In the order of their first writing, each with the value and the name of its last (xmlSetProp).
    void attributes(const Writer &writer) {
        attributes_.clear();
        for (const auto &child : writer.children()) {
            if (child->nodeInfo().location() != NodeInfo::Location::attribute || !producesNode(*child)) {
                continue;
            }
            static const std::string kNone;
            // A child kept for its children or collection mark alone has no content and gives an
            // empty value.
            const std::string &value = child->content() ? *child->content() : kNone;
            // Checked even when a later attribute of the same identity will replace this value.
            checked(value);
            const std::string_view name = cText(child->nodeInfo().name());
            // Until a prefix resolves, the whole name is the local part, so p:id with p undeclared
            // stays distinct from id.
            Attribute attribute{name, std::nullopt, name, &value};
            const std::size_t colon = name.find(':');
            if (!name.empty() && name.front() != ':' && colon != std::string_view::npos) {
                if (std::optional<std::string_view> uri = resolve(name.substr(0, colon))) {
                    attribute.local = name.substr(colon + 1);
                    attribute.uri = uri;
                }
            }
            // If p and q both name the URI u, then p:id and q:id are the same attribute here.
            auto same = std::find_if(attributes_.begin(), attributes_.end(), [&](const Attribute &earlier) {
                return earlier.local == attribute.local && earlier.uri == attribute.uri;
            });
            if (same == attributes_.end()) {
                attributes_.push_back(attribute);
            } else {
                // The first position is kept: a=1, b=2, a=3 comes out as a=3, b=2.
                same->written = attribute.written;
                same->value = attribute.value;
            }
        }
        for (const Attribute &attribute : attributes_) {
            out_ += ' ';
            out_ += attribute.written;
            out_ += "=\"";
            escapeAttribute(*attribute.value);
            out_ += '"';
        }
    }

    // Checked as it is escaped, in one pass.
    void escapeText(std::string_view text) {
        // Bytes from |run| up to |i| are accepted but not yet copied, so plain stretches go out in
        // one append. For a&b, the first flush writes a, the reference follows, |run| moves to 2
        // and the final append writes b.
        const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
        std::size_t run = 0;
        std::size_t i = 0;
        while (i < text.size()) {
            const unsigned char byte = bytes[i];
            if (byte >= 0x20 && byte < 0x80 && byte != '<' && byte != '>' && byte != '&') {
                ++i;
                continue;
            }
            std::string_view replacement;
            switch (byte) {
                case '<':
                    replacement = "&lt;";
                    break;
                case '>':
                    replacement = "&gt;";
                    break;
                case '&':
                    replacement = "&amp;";
                    break;
                // A literal carriage return would be read back as a newline, as XML parsers
                // normalise line ends.
                case '\r':
                    replacement = "&#13;";
                    break;
                case '\t':
                case '\n':
                    ++i;
                    // Continues the loop, not the switch: the byte stays in the pending run.
                    continue;
                default:
                    break;
            }
            if (!replacement.empty()) {
                out_.append(text.data() + run, i - run);
                out_ += replacement;
                run = ++i;
                continue;
            }
            int length = static_cast<int>(std::min<std::size_t>(text.size() - i, 4));
            // Below 0x80 only forbidden control characters get this far. A multi-byte character
            // must decode and be allowed by XML, so U+FFFE is refused; an accepted one stays in
            // the run as raw UTF-8.
            const int c = byte < 0x80 ? -1 : xmlGetUTF8Char(bytes + i, &length);
            if (c < 0 || !xmlIsCharQ(c)) {
                throw XMLError("XML text was invalid");
            }
            i += static_cast<std::size_t>(length);
        }
        out_.append(text.data() + run, text.size() - run);
    }

    // A document without a declared encoding: characters beyond ASCII become hexadecimal references.
    void escapeAttribute(std::string_view text) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
        std::size_t run = 0;
        std::size_t i = 0;
        while (i < text.size()) {
            std::string_view replacement;
            switch (text[i]) {
                // Literal newlines and tabs would turn into spaces when a parser normalises the
                // attribute value; references survive.
                case '\n':
                    replacement = "&#10;";
                    break;
                case '\r':
                    replacement = "&#13;";
                    break;
                case '\t':
                    replacement = "&#9;";
                    break;
                case '"':
                    replacement = "&quot;";
                    break;
                case '<':
                    replacement = "&lt;";
                    break;
                case '>':
                    replacement = "&gt;";
                    break;
                case '&':
                    replacement = "&amp;";
                    break;
                default:
                    break;
            }
            if (!replacement.empty()) {
                out_.append(text.data() + run, i - run);
                out_ += replacement;
                run = ++i;
                continue;
            }
            if (bytes[i] < 0x80) {
                ++i;
                continue;
            }
            // Checked as UTF-8 already.
            int length = static_cast<int>(std::min<std::size_t>(text.size() - i, 4));
            // For U+00E9, bytes C3 A9, |length| becomes 2, the digits are e9, and the loop below
            // raises them to E9.
            const int c = xmlGetUTF8Char(bytes + i, &length);
            out_.append(text.data() + run, i - run);
            char reference[16];
            const auto end = std::to_chars(reference, reference + sizeof reference, c, 16).ptr;
            out_ += "&#x";
            for (const char *digit = reference; digit != end; ++digit) {
                out_ += static_cast<char>(std::toupper(static_cast<unsigned char>(*digit)));
            }
            out_ += ';';
            i += static_cast<std::size_t>(length);
            run = i;
        }
        out_.append(text.data() + run, text.size() - run);
    }

    // The bytes written, appended to as text.
    struct Output {
        // A reference, so output lands straight in the caller's buffer, which must outlive the
        // serializer.
        Data &bytes;

        void append(const char *text, std::size_t size) {
            const auto *first = reinterpret_cast<const std::uint8_t *>(text);
            bytes.insert(bytes.end(), first, first + size);
        }
        Output &operator+=(std::string_view text) {
            append(text.data(), text.size());
            return *this;
        }
        Output &operator+=(char c) {
            bytes.push_back(static_cast<std::uint8_t>(c));
            return *this;
        }
    };

    Output out_;
    std::vector<const NodeInfo::Namespace *> scopes_;
    std::vector<Attribute> attributes_;
};

} // namespace

Writer::Writer(NodeInfo nodeInfo) : nodeInfo_(std::move(nodeInfo)) {}

Writer::Writer(NodeInfo nodeInfo, std::weak_ptr<Writer> parent)
    : parent_(std::move(parent)), nodeInfo_(std::move(nodeInfo)) {}

std::vector<NodeInfo> Writer::nodeInfoPath() const {
    return clientruntime::detail::nodeInfoPath(*this);
}

// The link back to this writer is weak, and empty if no shared_ptr holds this writer yet. The
// first child creates the arena and descendants inherit it. Each child's control block keeps a
// copy of the allocator, which holds the arena until the last such node is gone.
std::shared_ptr<Writer> Writer::appendChild(const NodeInfo &nodeInfo) {
    if (!arena_) {
        arena_ = std::make_shared<detail::Arena>(16 * 1024);
    }
    auto child = std::allocate_shared<Writer>(detail::ArenaAllocator<Writer>(arena_), nodeInfo, weak_from_this());
    child->arena_ = arena_;
    if (children_.empty()) {
        children_.reserve(4); // a structure's members, without growing one by one
    }
    children_.push_back(std::move(child));
    return children_.back();
}

// Appends a new child on each call, even for a name already present, so repeated keys give
// repeated elements.
std::shared_ptr<Writer> Writer::operator[](const NodeInfo &nodeInfo) {
    // A namespace is declared once, on the highest writer that declares it.
    std::optional<NodeInfo::Namespace> declaration = nodeInfo.namespaceDef();
    if (declaration) {
        for (const NodeInfo &above : nodeInfoPath()) {
            if (above.namespaceDef() == declaration) {
                declaration.reset();
                break;
            }
        }
    }
    return appendChild(NodeInfo(nodeInfo.name(), nodeInfo.location(), std::move(declaration)));
}

// Gives this writer's element alone, with no XML declaration before it, and empty data if there is
// nothing to write.
Data Writer::data() const {
    if (!producesNode(*this)) {
        return {};
    }
    Data bytes;
    bytes.reserve(4096);
    Serializer(bytes).element(*this);
    return bytes;
}

} // namespace clientruntime::xml
