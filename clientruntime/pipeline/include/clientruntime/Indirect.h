#pragma once

#include <concepts>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace clientruntime {

// A box for an optional value, shared by std::shared_ptr between threads: every read and write takes its recursive
// lock.
template <typename T> class Indirect {
public:
    explicit Indirect(std::optional<T> wrappedValue = std::nullopt) : wrappedValue_(std::move(wrappedValue)) {}
    Indirect(const Indirect &) = delete;
    Indirect &operator=(const Indirect &) = delete;

    [[nodiscard]] std::optional<T> wrappedValue() const {
        std::lock_guard hold(lock_);
        return wrappedValue_;
    }
    void setWrappedValue(std::optional<T> value) {
        std::lock_guard hold(lock_);
        wrappedValue_ = std::move(value);
    }
    // An in-place change: |change| is given a copy read under the lock, which is written back under the lock.
    // The lock is not held while |change| runs, so two changes at once may each see the value before the other.
    template <typename Change> void modify(Change &&change) {
        std::optional<T> copy = wrappedValue();
        std::forward<Change>(change)(copy);
        setWrappedValue(std::move(copy));
    }

    // Both empty, or both holding equal values; each read under its own box's lock.
    friend bool operator==(const Indirect &a, const Indirect &b) requires std::equality_comparable<T> {
        return a.wrappedValue() == b.wrappedValue();
    }

private:
    mutable std::recursive_mutex lock_;
    std::optional<T> wrappedValue_;
};

} // namespace clientruntime
