#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace platform::net {

// The body of a streamed task, pulled piece by piece by the session's worker as the connection takes it. Held by
// std::shared_ptr; the session calls pull() and rewind() on its worker thread only.
class UrlBodyProvider {
public:
    enum class Status {
        bytes,  // |count| bytes were copied
        notYet, // nothing now: the session waits until the wake-up is called
        end,    // the whole body was given
        error,  // the body cannot be read; the task fails at once
    };
    struct Pull {
        Status status = Status::end;
        std::size_t count = 0;
    };

    virtual ~UrlBodyProvider() = default;

    // The whole length when known (sent as Content-Length), else none (sent chunked on HTTP/1.1).
    [[nodiscard]] virtual std::optional<std::int64_t> length() const = 0;
    // Copies at most into.size() bytes.
    virtual Pull pull(std::span<std::uint8_t> into) = 0;
    // The body must be sent again from its start (a request retried on a fresh connection): true when the next
    // pulls give it from byte 0, false when it cannot start again (the task then fails).
    virtual bool rewind() = 0;
    // |wake| is what the provider calls, from any thread and as often as it likes, once a pull that answered
    // notYet would now answer otherwise. Set once, before the first pull.
    virtual void setWakeup(std::function<void()> wake) = 0;
    // After a pull answered error: what went wrong.
    [[nodiscard]] virtual std::string errorDescription() const = 0;
};

} // namespace platform::net
