#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace runtimekit {

// One CBOR data item (RFC 8949) as a value tree. The cases, in their order: uint, int, double, bytes, text, array,
// map (text keys), date (tag 1, seconds since 1970), bool, tag (a tag number alone: the tagged item is the next
// value), null, undefined, the break marker and the four starts of indefinite-length items (for encoding; the
// decoder hands indefinite items back in their definite form). Equal when the case and the payload are equal:
// doubles as floating-point numbers (a NaN equals nothing), maps whatever their order; a uint 5 is not an int 5.
class CBORType {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Array = std::vector<CBORType>;
    using Map = std::map<std::string, CBORType>;
    struct Date {
        double secondsSince1970 = 0;
        friend bool operator==(const Date &, const Date &) = default;
    };
    struct Tag {
        std::uint64_t number = 0;
        friend bool operator==(const Tag &, const Tag &) = default;
    };
#define RUNTIMEKIT_CBOR_MARKER(Name)                                                                                   \
    struct Name {                                                                                                      \
        friend bool operator==(const Name &, const Name &) = default;                                                  \
    };
    RUNTIMEKIT_CBOR_MARKER(Null)
    RUNTIMEKIT_CBOR_MARKER(Undefined)
    RUNTIMEKIT_CBOR_MARKER(IndefBreak)
    RUNTIMEKIT_CBOR_MARKER(IndefBytesStart)
    RUNTIMEKIT_CBOR_MARKER(IndefTextStart)
    RUNTIMEKIT_CBOR_MARKER(IndefArrayStart)
    RUNTIMEKIT_CBOR_MARKER(IndefMapStart)
#undef RUNTIMEKIT_CBOR_MARKER

    using Storage = std::variant<
        std::uint64_t,
        std::int64_t,
        double,
        Bytes,
        std::string,
        Array,
        Map,
        Date,
        bool,
        Tag,
        Null,
        Undefined,
        IndefBreak,
        IndefBytesStart,
        IndefTextStart,
        IndefArrayStart,
        IndefMapStart>;

    enum class Kind {
        uint,
        int_,
        double_,
        bytes,
        text,
        array,
        map,
        date,
        bool_,
        tag,
        null,
        undefined,
        indef_break,
        indef_bytes_start,
        indef_text_start,
        indef_array_start,
        indef_map_start,
    };

    explicit CBORType(Storage value) : value_(std::move(value)) {}

    [[nodiscard]] static CBORType uint(std::uint64_t value) {
        return CBORType(Storage(value));
    }
    [[nodiscard]] static CBORType int_(std::int64_t value) {
        return CBORType(Storage(value));
    }
    [[nodiscard]] static CBORType double_(double value) {
        return CBORType(Storage(value));
    }
    [[nodiscard]] static CBORType bytes(Bytes value) {
        return CBORType(Storage(std::move(value)));
    }
    [[nodiscard]] static CBORType text(std::string value) {
        return CBORType(Storage(std::move(value)));
    }
    [[nodiscard]] static CBORType array(Array value) {
        return CBORType(Storage(std::move(value)));
    }
    [[nodiscard]] static CBORType map(Map value) {
        return CBORType(Storage(std::move(value)));
    }
    [[nodiscard]] static CBORType date(double secondsSince1970) {
        return CBORType(Storage(Date{secondsSince1970}));
    }
    [[nodiscard]] static CBORType bool_(bool value) {
        return CBORType(Storage(value));
    }
    [[nodiscard]] static CBORType tag(std::uint64_t number) {
        return CBORType(Storage(Tag{number}));
    }
    [[nodiscard]] static CBORType null() {
        return CBORType(Storage(Null{}));
    }
    [[nodiscard]] static CBORType undefined() {
        return CBORType(Storage(Undefined{}));
    }
    [[nodiscard]] static CBORType indef_break() {
        return CBORType(Storage(IndefBreak{}));
    }
    [[nodiscard]] static CBORType indef_bytes_start() {
        return CBORType(Storage(IndefBytesStart{}));
    }
    [[nodiscard]] static CBORType indef_text_start() {
        return CBORType(Storage(IndefTextStart{}));
    }
    [[nodiscard]] static CBORType indef_array_start() {
        return CBORType(Storage(IndefArrayStart{}));
    }
    [[nodiscard]] static CBORType indef_map_start() {
        return CBORType(Storage(IndefMapStart{}));
    }

    [[nodiscard]] Kind kind() const {
        return static_cast<Kind>(value_.index());
    }
    [[nodiscard]] const Storage &value() const {
        return value_;
    }
    // The payload when the item holds a |T|, else nullptr.
    template <typename T> [[nodiscard]] const T *getIf() const {
        return std::get_if<T>(&value_);
    }

    friend bool operator==(const CBORType &, const CBORType &) = default;

private:
    Storage value_;
};

} // namespace runtimekit
