#pragma once

#include "clientruntime/Data.h"
#include "clientruntime/HashResult.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace clientruntime {

// A running checksum, held by std::shared_ptr. Not synchronised: one body's, driven by one task at a time. The
// facade's failures (CommonRunTimeError) pass through.
class Checksum {
public:
    virtual ~Checksum() = default;

    // The algorithm's wire name.
    [[nodiscard]] virtual std::string checksumName() const = 0;
    // The digest's size in bytes.
    [[nodiscard]] virtual std::size_t digestLength() const = 0;
    // The value over everything fed since creation or the last reset(). A CRC's may be taken at any time; a hash's
    // once, at the end of the data.
    [[nodiscard]] virtual HashResult digest() = 0;
    virtual void update(std::span<const std::uint8_t> chunk) = 0;
    // Back to the initial state.
    virtual void reset() = 0;
    // A new checksum of the same algorithm in the same state; the two then run apart.
    [[nodiscard]] virtual std::shared_ptr<Checksum> copy() const = 0;
};

} // namespace clientruntime
