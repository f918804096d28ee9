/*
 * Decodes the first item of a CBOR body into a tree of readers: an array or map node gets one
 * child per element or member, and each node points at its own part of the single decoded value.
 * from() decodes and make() builds the tree recursively; after that the reads only inspect the
 * value. A read tests the kinds it accepts one after another and gives nothing when none fits.
 * Looking up a missing member gives a reader without a value, so lookups can be chained without
 * checking each step.
 */
#include "clientruntime/cbor/Reader.h"

#include "clientruntime/Base64Data.h"
#include "clientruntime/EpochSeconds.h"
#include "clientruntime/TimestampFormatter.h"

#include "platform/foundation/Text.h"

#include "runtimekit/CBORDecoder.h"

#include <limits>
#include <utility>

namespace clientruntime::cbor {

using runtimekit::CBORType;

namespace {

// An integer item's value within the signed 64-bit range.
std::optional<std::int64_t> integerValue(const CBORType *value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto *integer = value->getIf<std::int64_t>()) {
        return *integer;
    }
    // The two integer kinds are held apart, so both must be tried. The bound is compared as
    // unsigned, before the cast: 9223372036854775807 passes, while 9223372036854775808 gives
    // nothing instead of turning negative.
    if (const auto *unsignedInteger = value->getIf<std::uint64_t>()) {
        if (*unsignedInteger > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(*unsignedInteger);
    }
    return std::nullopt;
}

// Checks the range before the cast, so a value that does not fit is absent rather than wrapped:
// 200 read as an 8-bit integer gives nothing, not -56.
template <typename Integer> std::optional<Integer> narrowed(std::optional<std::int64_t> value) {
    if (!value || !std::in_range<Integer>(*value)) {
        return std::nullopt;
    }
    return static_cast<Integer>(*value);
}

// Takes integers too, since a whole number may arrive as an integer item. Large ones are rounded
// to what the type can hold: 16777217 read as float becomes 16777216.
template <typename Floating> std::optional<Floating> floatingValue(const CBORType *value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto *unsignedInteger = value->getIf<std::uint64_t>()) {
        return static_cast<Floating>(*unsignedInteger);
    }
    if (const auto *integer = value->getIf<std::int64_t>()) {
        return static_cast<Floating>(*integer);
    }
    if (const auto *floating = value->getIf<double>()) {
        return static_cast<Floating>(*floating);
    }
    return std::nullopt;
}

} // namespace

Reader::Reader(
    Passkey, NodeInfo nodeInfo, std::shared_ptr<const CBORType> cborValue, std::weak_ptr<const Reader> parent)
    : nodeInfo_(std::move(nodeInfo)), cborValue_(std::move(cborValue)), parent_(std::move(parent)) {}

// Children are built here and not in the constructor, because each needs a weak pointer to its
// parent, which exists only once make_shared has returned.
std::shared_ptr<Reader>
Reader::make(NodeInfo nodeInfo, std::shared_ptr<const CBORType> cborValue, std::weak_ptr<const Reader> parent) {
    auto reader = std::make_shared<Reader>(Passkey(), std::move(nodeInfo), std::move(cborValue), std::move(parent));
    // The parameter was moved from on the line above, so the value has to be reached through the
    // reader.
    const std::shared_ptr<const CBORType> &value = reader->cborValue_;
    if (value == nullptr) {
        return reader;
    }
    // Each child's value points into this one's, sharing its ownership.
    if (const auto *array = value->getIf<CBORType::Array>()) {
        reader->children_.reserve(array->size());
        // Elements are named by position from 0, so the second element of an array is found under
        // "1".
        for (std::size_t i = 0; i < array->size(); ++i) {
            reader->children_.push_back(
                make(std::to_string(i), std::shared_ptr<const CBORType>(value, &(*array)[i]), reader));
        }
    } else if (const auto *map = value->getIf<CBORType::Map>()) {
        reader->children_.reserve(map->size());
        for (const auto &[key, member] : *map) {
            reader->children_.push_back(make(key, std::shared_ptr<const CBORType>(value, &member), reader));
        }
    }
    return reader;
}

// Only the first item is taken; what follows it in the data is not looked at. When the decoder has
// no item the root holds null, so hasContent() is false and readNullIfPresent() gives true.
std::shared_ptr<Reader> Reader::from(const Data &data) {
    runtimekit::CBORDecoder decoder(data);
    auto value = std::make_shared<const CBORType>(decoder.hasNext() ? decoder.popNext() : CBORType::null());
    return make(NodeInfo(), std::move(value), std::weak_ptr<const Reader>());
}

bool Reader::hasContent() const {
    return cborValue_ && cborValue_->kind() != CBORType::Kind::null;
}

std::shared_ptr<Reader> Reader::operator[](const NodeInfo &nodeInfo) const {
    for (const std::shared_ptr<Reader> &child : children_) {
        if (child->nodeInfo_ == nodeInfo) {
            return child;
        }
    }
    // The new reader is not added to children_, so the tree stays unchanged and two lookups of a
    // missing name give two separate readers. It holds its parent weakly, like any other node.
    return std::make_shared<Reader>(Passkey(), nodeInfo, nullptr, weak_from_this());
}

std::optional<std::string> Reader::readStringIfPresent() const {
    if (!cborValue_) {
        return std::nullopt;
    }
    if (const auto *text = cborValue_->getIf<std::string>()) {
        return *text;
    }
    // A byte string also reads as text, but only when its bytes are valid UTF-8; a lone 0xFF byte
    // gives nothing.
    if (const auto *bytes = cborValue_->getIf<CBORType::Bytes>()) {
        std::string text(bytes->begin(), bytes->end());
        if (platform::foundation::isValidUtf8(text)) {
            return text;
        }
    }
    return std::nullopt;
}

// Goes through the 64-bit value and then narrows it, so 127 is read and 128 is not. A
// floating-point item gives nothing, even one holding 5.0.
std::optional<std::int8_t> Reader::readInt8IfPresent() const {
    return narrowed<std::int8_t>(integerValue(cborValue_.get()));
}

std::optional<std::int16_t> Reader::readInt16IfPresent() const {
    return narrowed<std::int16_t>(integerValue(cborValue_.get()));
}

std::optional<std::int64_t> Reader::readIntIfPresent() const {
    return integerValue(cborValue_.get());
}

std::optional<float> Reader::readFloatIfPresent() const {
    return floatingValue<float>(cborValue_.get());
}

std::optional<double> Reader::readDoubleIfPresent() const {
    return floatingValue<double>(cborValue_.get());
}

std::optional<bool> Reader::readBoolIfPresent() const {
    // The pointer keeps a stored false apart from a value that is not a boolean: the first reads
    // as false, the second as absent.
    const bool *value = cborValue_ ? cborValue_->getIf<bool>() : nullptr;
    return value != nullptr ? std::optional<bool>(*value) : std::nullopt;
}

std::optional<Data> Reader::readDataIfPresent() const {
    if (!cborValue_) {
        return std::nullopt;
    }
    if (const auto *bytes = cborValue_->getIf<CBORType::Bytes>()) {
        return *bytes;
    }
    // Text is taken as base64 and decoded, whereas a byte string above is returned as it stands.
    if (const auto *text = cborValue_->getIf<std::string>()) {
        return dataOfBase64(*text);
    }
    return std::nullopt;
}

std::optional<Document> Reader::readDocumentIfPresent() const {
    return std::nullopt;
}

// The format matters only for text. Numbers and date items are taken as seconds since the epoch
// whatever format is asked for, so 1.5 is one and a half seconds after it.
std::optional<Instant> Reader::readTimestampIfPresent(TimestampFormat format) const {
    if (!cborValue_) {
        return std::nullopt;
    }
    if (const auto *unsignedInteger = cborValue_->getIf<std::uint64_t>()) {
        return instantOfEpochSeconds(static_cast<double>(*unsignedInteger));
    }
    if (const auto *integer = cborValue_->getIf<std::int64_t>()) {
        return instantOfEpochSeconds(static_cast<double>(*integer));
    }
    if (const auto *floating = cborValue_->getIf<double>()) {
        return instantOfEpochSeconds(*floating);
    }
    if (const auto *date = cborValue_->getIf<CBORType::Date>()) {
        return instantOfEpochSeconds(date->secondsSince1970);
    }
    if (const auto *text = cborValue_->getIf<std::string>()) {
        return TimestampFormatter(format).date(*text);
    }
    return std::nullopt;
}

// Three answers: nothing for a node without a value, true for an explicit null, false for any
// other value.
std::optional<bool> Reader::readNullIfPresent() const {
    if (!cborValue_) {
        return std::nullopt;
    }
    return cborValue_->kind() == CBORType::Kind::null;
}

} // namespace clientruntime::cbor
