#pragma once

#include <memory>
#include <utility>

namespace runtimekit {

// Base of the cores whose address travels through a C user-data pointer: passRetained() takes one strong reference
// on behalf of the C side, and the C side's completion (or the facade, when the C call failed at once) gives it
// back with takeRetained(). Between the two, the core lives even when no facade code refers to it. A core is
// handed to C once at a time.
template <typename Self> class RetainedByC : public std::enable_shared_from_this<Self> {
public:
    // The user data to hand to C; the object must be owned by a std::shared_ptr.
    [[nodiscard]] void *passRetained() {
        retained_ = this->shared_from_this();
        return static_cast<Self *>(this);
    }

    // The core at |userData|, without taking the C side's reference.
    [[nodiscard]] static Self &peek(void *userData) { return *static_cast<Self *>(userData); }

    // Ends the C side's reference: the caller holds the core as long as it needs it.
    [[nodiscard]] static std::shared_ptr<Self> takeRetained(void *userData) {
        return std::move(static_cast<Self *>(userData)->retained_);
    }

protected:
    RetainedByC() = default;

private:
    std::shared_ptr<Self> retained_;
};

} // namespace runtimekit
