#include "runtimekit/CBORDecoder.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CBridge.h"
#include "runtimekit/CommonRunTimeError.h"

#include <tazu/common/cbor.h>
#include <tazu/common/error.h>

#include <algorithm>
#include <limits>

namespace runtimekit {

CBORDecoder::CBORDecoder(std::vector<std::uint8_t> data) : rawValue_(nullptr), data_(std::move(data)) {
    rawValue_ = tazu_cbor_decoder_new(processAllocator(), tazu_byte_cursor_from_array(data_.data(), data_.size()));
    if (rawValue_ == nullptr) {
        CommonRunTimeError::throwLastError();
    }
}

CBORDecoder::~CBORDecoder() {
    tazu_cbor_decoder_destroy(rawValue_);
}

bool CBORDecoder::hasNext() const {
    return remaining() > 0;
}

std::size_t CBORDecoder::remaining() const {
    return tazu_cbor_decoder_get_remaining_length(rawValue_);
}

CBORType CBORDecoder::popNext() {
    if (recordedError_) {
        throw CommonRunTimeError(CRTError(*recordedError_));
    }
    return decode(0);
}

namespace {

[[noreturn]] void failWithLastError() {
    CommonRunTimeError::throwLastError();
}

[[noreturn]] void failUnexpectedType() {
    throw CommonRunTimeError(CRTError(TAZU_ERROR_CBOR_UNEXPECTED_TYPE));
}

// A map key, which must be a text.
std::string textKey(const CBORType &key) {
    const std::string *name = key.getIf<std::string>();
    if (name == nullptr) {
        failUnexpectedType();
    }
    return *name;
}

} // namespace

// A tag other than 1 is a separate item in the stream; inside a container it would take the place of an element and
// push its content into the next one (an array one short, a map's values read as keys), so there it is read past.
CBORType CBORDecoder::decodeMember(int depth) {
    CBORType member = decode(depth);
    while (member.kind() == CBORType::Kind::tag) {
        member = decode(depth);
        if (member.kind() == CBORType::Kind::indef_break) {
            failUnexpectedType();
        }
    }
    return member;
}

// Recursive by nesting; |depth| counts the arrays, maps, tags and indefinite items around the item, and one more
// level than kMaxNestingDepth fails (and stays failed) before the stack could overflow.
CBORType CBORDecoder::decode(int depth) {
    tazu_cbor_type type = TAZU_CBOR_TYPE_UNKNOWN;
    if (tazu_cbor_decoder_peek_type(rawValue_, &type) != 0) {
        failWithLastError();
    }
    auto enter = [&] {
        if (depth >= kMaxNestingDepth) {
            recordedError_ = TAZU_ERROR_INVALID_CBOR;
            throw CommonRunTimeError(CRTError(TAZU_ERROR_INVALID_CBOR));
        }
    };
    auto consume = [&] {
        if (tazu_cbor_decoder_consume_next_single_element(rawValue_) != 0) {
            failWithLastError();
        }
    };
    switch (type) {
        case TAZU_CBOR_TYPE_UINT: {
            std::uint64_t value = 0;
            if (tazu_cbor_decoder_pop_next_unsigned_int_val(rawValue_, &value) != 0) {
                failWithLastError();
            }
            return CBORType::uint(value);
        }
        case TAZU_CBOR_TYPE_NEGINT: {
            std::uint64_t argument = 0;
            if (tazu_cbor_decoder_pop_next_negative_int_val(rawValue_, &argument) != 0) {
                failWithLastError();
            }
            if (argument > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                failUnexpectedType();
            }
            return CBORType::int_(-1 - static_cast<std::int64_t>(argument));
        }
        case TAZU_CBOR_TYPE_FLOAT: {
            double value = 0;
            if (tazu_cbor_decoder_pop_next_float_val(rawValue_, &value) != 0) {
                failWithLastError();
            }
            return CBORType::double_(value);
        }
        case TAZU_CBOR_TYPE_BYTES: {
            tazu_byte_cursor bytes{};
            if (tazu_cbor_decoder_pop_next_bytes_val(rawValue_, &bytes) != 0) {
                failWithLastError();
            }
            return CBORType::bytes(
                bytes.len == 0 ? CBORType::Bytes{} : CBORType::Bytes(bytes.ptr, bytes.ptr + bytes.len));
        }
        case TAZU_CBOR_TYPE_TEXT: {
            tazu_byte_cursor text{};
            if (tazu_cbor_decoder_pop_next_text_val(rawValue_, &text) != 0) {
                failWithLastError();
            }
            return CBORType::text(stringFromCursor(text));
        }
        case TAZU_CBOR_TYPE_ARRAY_START: {
            enter();
            std::uint64_t count = 0;
            if (tazu_cbor_decoder_pop_next_array_start(rawValue_, &count) != 0) {
                failWithLastError();
            }
            // Every element takes a byte at least: the count alone reserves no more than what is left.
            CBORType::Array elements;
            elements.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, remaining())));
            for (std::uint64_t i = 0; i < count; ++i) {
                elements.push_back(decodeMember(depth + 1));
            }
            return CBORType::array(std::move(elements));
        }
        case TAZU_CBOR_TYPE_MAP_START: {
            enter();
            std::uint64_t count = 0;
            if (tazu_cbor_decoder_pop_next_map_start(rawValue_, &count) != 0) {
                failWithLastError();
            }
            CBORType::Map entries;
            for (std::uint64_t i = 0; i < count; ++i) {
                CBORType key = decodeMember(depth + 1);
                std::string name = textKey(key);
                entries.insert_or_assign(std::move(name), decodeMember(depth + 1));
            }
            return CBORType::map(std::move(entries));
        }
        case TAZU_CBOR_TYPE_TAG: {
            std::uint64_t number = 0;
            if (tazu_cbor_decoder_pop_next_tag_val(rawValue_, &number) != 0) {
                failWithLastError();
            }
            if (number != 1) {
                return CBORType::tag(number);
            }
            enter();
            CBORType content = decode(depth + 1);
            if (const auto *u = content.getIf<std::uint64_t>()) {
                return CBORType::date(static_cast<double>(*u));
            }
            if (const auto *i = content.getIf<std::int64_t>()) {
                return CBORType::date(static_cast<double>(*i));
            }
            if (const auto *d = content.getIf<double>()) {
                return CBORType::date(*d);
            }
            failUnexpectedType();
        }
        case TAZU_CBOR_TYPE_BOOL: {
            bool value = false;
            if (tazu_cbor_decoder_pop_next_boolean_val(rawValue_, &value) != 0) {
                failWithLastError();
            }
            return CBORType::bool_(value);
        }
        case TAZU_CBOR_TYPE_NULL:
            consume();
            return CBORType::null();
        case TAZU_CBOR_TYPE_UNDEFINED:
            consume();
            return CBORType::undefined();
        case TAZU_CBOR_TYPE_BREAK:
            consume();
            return CBORType::indef_break();
        case TAZU_CBOR_TYPE_INDEF_BYTES_START:
        case TAZU_CBOR_TYPE_INDEF_TEXT_START: {
            enter();
            consume();
            const bool isText = type == TAZU_CBOR_TYPE_INDEF_TEXT_START;
            std::string joinedText;
            CBORType::Bytes joinedBytes;
            for (;;) {
                CBORType chunk = decode(depth + 1);
                if (chunk.kind() == CBORType::Kind::indef_break) {
                    break;
                }
                if (isText) {
                    const std::string *text = chunk.getIf<std::string>();
                    if (text == nullptr) {
                        failUnexpectedType();
                    }
                    joinedText += *text;
                } else {
                    const CBORType::Bytes *bytes = chunk.getIf<CBORType::Bytes>();
                    if (bytes == nullptr) {
                        failUnexpectedType();
                    }
                    joinedBytes.insert(joinedBytes.end(), bytes->begin(), bytes->end());
                }
            }
            if (isText) {
                return CBORType::text(std::move(joinedText));
            }
            return CBORType::bytes(std::move(joinedBytes));
        }
        case TAZU_CBOR_TYPE_INDEF_ARRAY_START: {
            enter();
            consume();
            CBORType::Array elements;
            for (;;) {
                CBORType element = decodeMember(depth + 1);
                if (element.kind() == CBORType::Kind::indef_break) {
                    break;
                }
                elements.push_back(std::move(element));
            }
            return CBORType::array(std::move(elements));
        }
        case TAZU_CBOR_TYPE_INDEF_MAP_START: {
            enter();
            consume();
            CBORType::Map entries;
            for (;;) {
                CBORType key = decodeMember(depth + 1);
                if (key.kind() == CBORType::Kind::indef_break) {
                    break;
                }
                std::string name = textKey(key);
                entries.insert_or_assign(std::move(name), decodeMember(depth + 1));
            }
            return CBORType::map(std::move(entries));
        }
        default:
            failUnexpectedType();
    }
}

} // namespace runtimekit
