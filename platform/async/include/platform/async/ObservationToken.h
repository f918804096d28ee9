#pragma once

#include <functional>
#include <utility>

namespace platform::async {

// Ends an observation when destroyed (or reset). Once that returns, the observer is not called again; a call
// running on another thread at that moment is waited for (from inside the observer itself it is not).
class [[nodiscard]] ObservationToken {
public:
    ObservationToken() = default;
    explicit ObservationToken(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ObservationToken(ObservationToken &&other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    ObservationToken &operator=(ObservationToken &&other) noexcept {
        if (this != &other) {
            reset();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    ObservationToken(const ObservationToken &) = delete;
    ObservationToken &operator=(const ObservationToken &) = delete;
    ~ObservationToken() { reset(); }

    void reset() {
        if (cancel_) {
            auto cancel = std::exchange(cancel_, nullptr);
            cancel();
        }
    }

private:
    std::function<void()> cancel_;
};

} // namespace platform::async
