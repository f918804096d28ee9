#pragma once

#include "runtimekit/CBORType.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct tazu_cbor_decoder;

namespace runtimekit {

// Reads CBOR items one complete item at a time from bytes it keeps and reads in place. Failures throw
// CommonRunTimeError: malformed or truncated data, and nesting deeper than kMaxNestingDepth, with
// TAZU_ERROR_INVALID_CBOR, after which every call fails the same way; an item of the wrong kind (a map key that is
// not text, a chunk of another kind in an indefinite string, date content that is no number, a negative integer
// below the 64-bit range) with TAZU_ERROR_CBOR_UNEXPECTED_TYPE. A tag other than 1 on its own comes back as a tag
// followed, on the next call, by its content; inside an array or a map it stands for nothing but its content, which
// is the element, key or value (a tag without content there fails with TAZU_ERROR_CBOR_UNEXPECTED_TYPE).
class CBORDecoder {
public:
    // Arrays, maps, tags and indefinite items nested deeper than this fail.
    static constexpr int kMaxNestingDepth = 512;

    // Throws CommonRunTimeError when the C decoder cannot be made. Empty data is accepted.
    explicit CBORDecoder(std::vector<std::uint8_t> data);
    ~CBORDecoder();
    CBORDecoder(const CBORDecoder &) = delete;
    CBORDecoder &operator=(const CBORDecoder &) = delete;

    // Whether unread bytes remain.
    [[nodiscard]] bool hasNext() const;
    // The next complete item.
    [[nodiscard]] CBORType popNext();

private:
    CBORType decode(int depth);
    // An element, key or value of an array or a map: its tags (other than 1) read past.
    CBORType decodeMember(int depth);
    std::size_t remaining() const;

    tazu_cbor_decoder *rawValue_;
    std::vector<std::uint8_t> data_;
    std::optional<int> recordedError_;
};

} // namespace runtimekit
