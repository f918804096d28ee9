#pragma once

#include "runtimekit/CBORType.h"

#include <cstdint>
#include <vector>

struct tazu_cbor_encoder;

namespace runtimekit {

// Writes CBOR items one after another (heads and floats in their shortest exact form; map entries in the map's
// order). Several top-level items, and indefinite-length items composed of their start, chunks and a break, may
// be written in a row.
class CBOREncoder {
public:
    // Throws CommonRunTimeError when the C encoder cannot be made.
    CBOREncoder();
    ~CBOREncoder();
    CBOREncoder(const CBOREncoder &) = delete;
    CBOREncoder &operator=(const CBOREncoder &) = delete;

    void encode(const CBORType &value);
    // A copy of every byte written so far; the encoder keeps them.
    [[nodiscard]] std::vector<std::uint8_t> getEncoded() const;

private:
    tazu_cbor_encoder *rawValue_;
};

} // namespace runtimekit
