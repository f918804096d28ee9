#pragma once

#include "clientruntime/ChildReads.h"
#include "clientruntime/Data.h"
#include "clientruntime/Document.h"
#include "clientruntime/Instant.h"
#include "clientruntime/RawValueEnumeration.h"
#include "clientruntime/TimestampFormat.h"
#include "clientruntime/WrenfoldReader.h"
#include "clientruntime/xml/NodeInfo.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clientruntime::xml {

namespace detail {
class TreeBuilder;
}

// A node of a parsed XML body: the root element and everything below it, element children first and then the
// attributes, built at once; each node owns its children and holds its parent weakly. An element's content is all
// the text beneath it at every depth, white space included (its readers share one copy of the document's text).
// No read throws but the closures of the map and list reads.
class Reader : public std::enable_shared_from_this<Reader> {
    struct Passkey {};

public:
    using NodeInfo = xml::NodeInfo;

    // Bodies of this many bytes or more are refused.
    static constexpr std::size_t kMaxBodySize = std::size_t{1} << 31;

    // The root element of |data|; an empty reader (no content, no children) for bytes that are not well-formed XML
    // (a document type declaration included: error bodies have none, and its entities could multiply the text),
    // for empty bytes and for a document without a root. Throws XMLError "XML document too large" at
    // kMaxBodySize bytes, and "XML node name was invalid" for an element name that is not UTF-8.
    [[nodiscard]] static std::shared_ptr<Reader> from(const Data &data);

    // A reader without content or children: the empty reader, or one that a lookup missed.
    Reader(Passkey, NodeInfo nodeInfo, std::weak_ptr<Reader> parent);

    [[nodiscard]] const std::vector<std::shared_ptr<Reader>> &children() const { return children_; }
    [[nodiscard]] std::shared_ptr<Reader> parent() const { return parent_.lock(); }
    [[nodiscard]] const NodeInfo &nodeInfo() const { return nodeInfo_; }
    // The node's text; none when the member is not in the document. Valid while this reader lives.
    [[nodiscard]] std::optional<std::string_view> content() const;
    // The node infos from the root down to this reader.
    [[nodiscard]] std::vector<NodeInfo> nodeInfoPath() const;

    // Takes this reader out of its parent's children and forgets the parent.
    void detach();
    // A new empty reader whose only child is this one, which it makes this one's parent.
    [[nodiscard]] std::shared_ptr<Reader> unwrap();

    // The content is present.
    [[nodiscard]] bool hasContent() const { return hasContent_; }
    // The first child with the prefix and the name of |nodeInfo| (elements before attributes; neither location
    // nor namespace URI is compared); when there is none, a new reader of |nodeInfo| without content, hung below
    // this one but not among its children.
    [[nodiscard]] std::shared_ptr<Reader> operator[](const NodeInfo &nodeInfo) const;

    [[nodiscard]] std::optional<std::string> readStringIfPresent() const;
    // An optional sign and decimal digits, nothing else, within the type's range.
    [[nodiscard]] std::optional<std::int8_t> readInt8IfPresent() const;
    [[nodiscard]] std::optional<std::int16_t> readInt16IfPresent() const;
    [[nodiscard]] std::optional<std::int64_t> readIntIfPresent() const;
    // The whole text as strtof / strtod read it in the C locale (decimal, hexadecimal, infinity and NaN forms);
    // nothing for a text that begins with white space, overflows, or underflows to zero.
    [[nodiscard]] std::optional<float> readFloatIfPresent() const;
    [[nodiscard]] std::optional<double> readDoubleIfPresent() const;
    // Exactly "true" or "false".
    [[nodiscard]] std::optional<bool> readBoolIfPresent() const;
    // Standard base64 with its padding, no character ignored.
    [[nodiscard]] std::optional<Data> readDataIfPresent() const;
    // XML carries no documents: always nothing.
    [[nodiscard]] std::optional<Document> readDocumentIfPresent() const;
    template <RawValueEnumeration E> [[nodiscard]] std::optional<E> readEnumIfPresent() const;
    [[nodiscard]] std::optional<Instant> readTimestampIfPresent(TimestampFormat format) const;
    // Wrapped: the children named "entry" of a present node, each giving the content of entry[keyNodeInfo] as the
    // key (an entry without one is skipped) and what |valueReadingClosure| reads from entry[valueNodeInfo] (a later
    // key replaces an earlier one). Flattened: the entries are the siblings of this node's name; none is absent.
    template <typename F>
    [[nodiscard]] std::optional<std::map<std::string, ReadingResult<F, Reader>>> readMapIfPresent(
        F &&valueReadingClosure, const NodeInfo &keyNodeInfo, const NodeInfo &valueNodeInfo, bool isFlattened) const;
    // Wrapped: the children of |memberNodeInfo|'s name of a present node. Flattened: the siblings of this node's
    // name; none is absent.
    template <typename F>
    [[nodiscard]] std::optional<std::vector<ReadingResult<F, Reader>>>
    readListIfPresent(F &&memberReadingClosure, const NodeInfo &memberNodeInfo, bool isFlattened) const;
    // XML has no null: always nothing.
    [[nodiscard]] std::optional<bool> readNullIfPresent() const { return std::nullopt; }

private:
    friend class detail::TreeBuilder;

    // The children named |name| (compared alone) of this node, or of its parent when |siblings|.
    [[nodiscard]] std::vector<const Reader *> named(const std::string &name, bool siblings) const;

    NodeInfo nodeInfo_;
    std::shared_ptr<const std::string> text_; // the document's text that the content lies in
    std::size_t contentOffset_ = 0;
    std::size_t contentSize_ = 0;
    bool hasContent_ = false;
    std::vector<std::shared_ptr<Reader>> children_;
    std::weak_ptr<Reader> parent_;
};

template <RawValueEnumeration E> std::optional<E> Reader::readEnumIfPresent() const {
    return readEnumeration<E>(*this);
}

template <typename F>
std::optional<std::map<std::string, ReadingResult<F, Reader>>> Reader::readMapIfPresent(
    F &&valueReadingClosure, const NodeInfo &keyNodeInfo, const NodeInfo &valueNodeInfo, bool isFlattened) const {
    if (!isFlattened && !hasContent_) {
        return std::nullopt;
    }
    const std::vector<const Reader *> entries = named(isFlattened ? nodeInfo_.name() : "entry", isFlattened);
    if (isFlattened && entries.empty()) {
        return std::nullopt;
    }
    std::map<std::string, ReadingResult<F, Reader>> map;
    for (const Reader *entry : entries) {
        const std::optional<std::string_view> key = (*entry)[keyNodeInfo]->content();
        if (!key) {
            continue;
        }
        map.insert_or_assign(
            std::string(*key), std::invoke(valueReadingClosure, std::as_const(*(*entry)[valueNodeInfo])));
    }
    return map;
}

template <typename F>
std::optional<std::vector<ReadingResult<F, Reader>>>
Reader::readListIfPresent(F &&memberReadingClosure, const NodeInfo &memberNodeInfo, bool isFlattened) const {
    if (!isFlattened && !hasContent_) {
        return std::nullopt;
    }
    const std::vector<const Reader *> members =
        named(isFlattened ? nodeInfo_.name() : memberNodeInfo.name(), isFlattened);
    if (isFlattened && members.empty()) {
        return std::nullopt;
    }
    return clientruntime::detail::listOfChildren<Reader>(members, memberReadingClosure);
}

static_assert(WrenfoldReader<Reader>);

} // namespace clientruntime::xml
