/*
 * Collects values in a tree of named nodes and turns the tree into CBOR. The write methods only
 * store a value in their node, and operator[] adds children; nothing is encoded until data() walks
 * the tree from the node it is called on. In both data() and subtreeValue() a node's own value
 * takes precedence over its children, which are then left out.
 */
#include "clientruntime/cbor/Writer.h"

#include "clientruntime/WriterError.h"

#include "runtimekit/CBOREncoder.h"

namespace clientruntime::cbor {

using runtimekit::CBORType;

namespace {

// A node with neither a value nor children leaves no trace.
bool leavesTrace(const Writer &writer) {
    // Looks one level down only: a child whose own children were all left unwritten still counts,
    // and is encoded as its name with an empty map.
    return writer.cborValue() || !writer.children().empty();
}

void encode(runtimekit::CBOREncoder &encoder, const Writer &writer) {
    if (writer.cborValue()) {
        encoder.encode(*writer.cborValue());
        return;
    }
    // A map of indefinite length needs no member count up front, so children can be skipped while
    // walking. Each start must be closed by the break below; a root with nothing written becomes
    // an empty map, the bytes BF FF.
    encoder.encode(CBORType::indef_map_start());
    for (const auto &child : writer.children()) {
        if (leavesTrace(*child)) {
            encoder.encode(CBORType::text(child->nodeInfo()));
            encode(encoder, *child);
        }
    }
    encoder.encode(CBORType::indef_break());
}

} // namespace

Writer::Writer(NodeInfo nodeInfo) : nodeInfo_(std::move(nodeInfo)) {}

Writer::Writer(NodeInfo nodeInfo, std::weak_ptr<Writer> parent)
    : nodeInfo_(std::move(nodeInfo)), parent_(std::move(parent)) {}

// Gives the existing child of that name or appends a new one, so names stay unique and members are
// encoded in order of first use. The writer must be owned by a shared_ptr for the child to get its
// parent.
std::shared_ptr<Writer> Writer::operator[](const NodeInfo &nodeInfo) {
    for (const std::shared_ptr<Writer> &child : children_) {
        if (child->nodeInfo_ == nodeInfo) {
            return child;
        }
    }
    children_.push_back(std::make_shared<Writer>(nodeInfo, weak_from_this()));
    return children_.back();
}

void Writer::writeBool(std::optional<bool> value) {
    if (value) {
        cborValue_ = CBORType::bool_(*value);
    }
}

void Writer::writeString(std::optional<std::string> value) {
    if (value) {
        cborValue_ = CBORType::text(std::move(*value));
    }
}

void Writer::writeDouble(std::optional<double> value) {
    if (value) {
        cborValue_ = CBORType::double_(*value);
    }
}

void Writer::writeFloat(std::optional<float> value) {
    if (value) {
        // Widening is exact, so the float's own rounding shows: 0.1f is stored as about
        // 0.10000000149.
        cborValue_ = CBORType::double_(static_cast<double>(*value));
    }
}

void Writer::writeInt(std::optional<std::int64_t> value) {
    if (value) {
        cborValue_ = CBORType::int_(*value);
    }
}

void Writer::writeInt8(std::optional<std::int8_t> value) {
    if (value) {
        cborValue_ = CBORType::int_(*value);
    }
}

void Writer::writeInt16(std::optional<std::int16_t> value) {
    if (value) {
        cborValue_ = CBORType::int_(*value);
    }
}

void Writer::writeUInt8(std::optional<std::uint8_t> value) {
    if (value) {
        cborValue_ = CBORType::uint(*value);
    }
}

void Writer::writeData(std::optional<Data> value) {
    if (value) {
        cborValue_ = CBORType::bytes(std::move(*value));
    }
}

void Writer::writeDocument(const std::optional<Document> &) {}

void Writer::writeTimestamp(std::optional<Instant> value, TimestampFormat format) {
    // Tested before the format, so an absent timestamp is accepted in any format. With a value, a
    // format other than epochSeconds throws before the node is changed.
    if (!value) {
        return;
    }
    if (format != TimestampFormat::epochSeconds) {
        throw WriterError::invalidType("Only .epochSeconds timestamp format is supported!");
    }
    cborValue_ = CBORType::date(value->time_since_epoch().count());
}

// Stores a real value, so the member is encoded as null, unlike an absent value passed to the
// other writes, which adds nothing.
void Writer::writeNull() {
    cborValue_ = CBORType::null();
}

// Builds the subtree as one value instead of bytes, dropping unwritten nodes at every depth: with
// "a" set to 1 and "b" untouched, the map holds only "a". A node with nothing written below it
// gives nothing, not an empty map.
std::optional<CBORType> Writer::subtreeValue() const {
    if (cborValue_) {
        return cborValue_;
    }
    if (children_.empty()) {
        return std::nullopt;
    }
    CBORType::Map members;
    for (const auto &child : children_) {
        if (std::optional<CBORType> value = child->subtreeValue()) {
            members.insert_or_assign(child->nodeInfo_, std::move(*value));
        }
    }
    if (members.empty()) {
        return std::nullopt;
    }
    return CBORType::map(std::move(members));
}

// The name of this node is not written, only its value or its members.
Data Writer::data() const {
    runtimekit::CBOREncoder encoder;
    encode(encoder, *this);
    return encoder.getEncoded();
}

} // namespace clientruntime::cbor
