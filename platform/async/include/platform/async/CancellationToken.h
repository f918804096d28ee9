#pragma once

#include "platform/async/CancellationError.h"

#include <functional>
#include <memory>
#include <stop_token>

namespace platform::async {

class CancellationRegistration;

// A shared flag that asks work to stop. Copies share the flag; cancelling is permanent and idempotent.
class CancellationToken {
public:
    // A fresh token that can be cancelled.
    CancellationToken() = default;
    // A token that is never cancelled (cancel() does nothing).
    [[nodiscard]] static CancellationToken none() noexcept;

    // Runs the registered callbacks on the calling thread before it returns (the first time only).
    void cancel() const noexcept;
    [[nodiscard]] bool isCancelled() const noexcept { return source_.stop_requested(); }
    [[nodiscard]] bool canBeCancelled() const noexcept { return source_.stop_possible(); }
    // Throws CancellationError when cancelled.
    void throwIfCancelled() const;

    // Calls `callback` once when the token is cancelled (at once, on this thread, if it already is) unless the
    // returned registration was destroyed first. Destroying the registration while the callback runs on
    // another thread waits for it to finish.
    [[nodiscard]] CancellationRegistration onCancel(std::function<void()> callback) const;

private:
    explicit CancellationToken(std::stop_source source) noexcept : source_(std::move(source)) {}
    std::stop_source source_;
};

class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(CancellationRegistration &&) noexcept = default;
    CancellationRegistration &operator=(CancellationRegistration &&) noexcept = default;
    ~CancellationRegistration() = default;

    // Ends the registration now.
    void reset() noexcept { callback_.reset(); }

private:
    friend class CancellationToken;
    using Callback = std::stop_callback<std::function<void()>>;
    explicit CancellationRegistration(std::unique_ptr<Callback> callback) noexcept : callback_(std::move(callback)) {}
    std::unique_ptr<Callback> callback_;
};

} // namespace platform::async
