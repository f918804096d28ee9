#include "runtimekit/CBOREncoder.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CBridge.h"
#include "runtimekit/CommonRunTimeError.h"

#include <tazu/common/cbor.h>

namespace runtimekit {

namespace {

void write(tazu_cbor_encoder *encoder, const CBORType &value) {
    std::visit(
        [encoder](const auto &v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::uint64_t>) {
                tazu_cbor_encoder_write_uint(encoder, v);
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
                if (v >= 0) {
                    tazu_cbor_encoder_write_uint(encoder, static_cast<std::uint64_t>(v));
                } else {
                    // -1 - v is the bitwise complement: no overflow for the most negative value.
                    tazu_cbor_encoder_write_negint(encoder, ~static_cast<std::uint64_t>(v));
                }
            } else if constexpr (std::is_same_v<V, double>) {
                tazu_cbor_encoder_write_float(encoder, v);
            } else if constexpr (std::is_same_v<V, CBORType::Bytes>) {
                tazu_cbor_encoder_write_bytes(encoder, cursorOver(std::span<const std::uint8_t>(v)));
            } else if constexpr (std::is_same_v<V, std::string>) {
                tazu_cbor_encoder_write_text(encoder, cursorOver(v));
            } else if constexpr (std::is_same_v<V, CBORType::Array>) {
                tazu_cbor_encoder_write_array_start(encoder, v.size());
                for (const CBORType &element : v) {
                    write(encoder, element);
                }
            } else if constexpr (std::is_same_v<V, CBORType::Map>) {
                tazu_cbor_encoder_write_map_start(encoder, v.size());
                for (const auto &[key, member] : v) {
                    tazu_cbor_encoder_write_text(encoder, cursorOver(key));
                    write(encoder, member);
                }
            } else if constexpr (std::is_same_v<V, CBORType::Date>) {
                tazu_cbor_encoder_write_tag(encoder, 1);
                tazu_cbor_encoder_write_float(encoder, v.secondsSince1970);
            } else if constexpr (std::is_same_v<V, bool>) {
                tazu_cbor_encoder_write_bool(encoder, v);
            } else if constexpr (std::is_same_v<V, CBORType::Tag>) {
                tazu_cbor_encoder_write_tag(encoder, v.number);
            } else if constexpr (std::is_same_v<V, CBORType::Null>) {
                tazu_cbor_encoder_write_null(encoder);
            } else if constexpr (std::is_same_v<V, CBORType::Undefined>) {
                tazu_cbor_encoder_write_undefined(encoder);
            } else if constexpr (std::is_same_v<V, CBORType::IndefBreak>) {
                tazu_cbor_encoder_write_break(encoder);
            } else if constexpr (std::is_same_v<V, CBORType::IndefBytesStart>) {
                tazu_cbor_encoder_write_indef_bytes_start(encoder);
            } else if constexpr (std::is_same_v<V, CBORType::IndefTextStart>) {
                tazu_cbor_encoder_write_indef_text_start(encoder);
            } else if constexpr (std::is_same_v<V, CBORType::IndefArrayStart>) {
                tazu_cbor_encoder_write_indef_array_start(encoder);
            } else {
                static_assert(std::is_same_v<V, CBORType::IndefMapStart>);
                tazu_cbor_encoder_write_indef_map_start(encoder);
            }
        },
        value.value());
}

} // namespace

CBOREncoder::CBOREncoder() : rawValue_(tazu_cbor_encoder_new(processAllocator())) {
    if (rawValue_ == nullptr) {
        CommonRunTimeError::throwLastError();
    }
}

CBOREncoder::~CBOREncoder() {
    tazu_cbor_encoder_destroy(rawValue_);
}

void CBOREncoder::encode(const CBORType &value) {
    write(rawValue_, value);
}

std::vector<std::uint8_t> CBOREncoder::getEncoded() const {
    tazu_byte_cursor encoded = tazu_cbor_encoder_get_encoded_data(rawValue_);
    if (encoded.len == 0) {
        return {};
    }
    return std::vector<std::uint8_t>(encoded.ptr, encoded.ptr + encoded.len);
}

} // namespace runtimekit
