#pragma once

#include "platform/net/UrlBodyProvider.h"

#include "platform/async/Executor.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::net {

// The events of a stream, as flags; an event handler receives one at a time.
enum class StreamEvent : unsigned {
    openCompleted = 1,
    hasBytesAvailable = 2,
    hasSpaceAvailable = 4,
    errorOccurred = 8,
    endEncountered = 16,
};

class BoundOutputStream;

// The reading half of a bound pair: a URL session pulls the request body from it. Its bytes are what was written
// into the output half, in order; the end comes once the output half is closed and every byte has been pulled.
class BoundInputStream final : public UrlBodyProvider {
public:
    [[nodiscard]] std::optional<std::int64_t> length() const override { return std::nullopt; }
    Pull pull(std::span<std::uint8_t> into) override;
    // Asks the rewind handler; false without one.
    bool rewind() override;
    void setWakeup(std::function<void()> wake) override;
    [[nodiscard]] std::string errorDescription() const override;

    // Who answers rewind() (on the puller's thread).
    void setRewindHandler(std::function<bool()> handler);
    // From now on pulls answer error with |description| (the puller is woken).
    void fail(std::string description);

    struct Pipe;
    explicit BoundInputStream(std::shared_ptr<Pipe> pipe) : pipe_(std::move(pipe)) {}

private:
    std::shared_ptr<Pipe> pipe_;
};

// The writing half of a bound pair. Opened, it posts hasSpaceAvailable to its handler whenever it can take bytes
// after a write (at once when the write left room, else once the reader has made room). Events run as jobs of the
// executor it is scheduled on. Any thread.
class BoundOutputStream {
public:
    using EventHandler = std::function<void(StreamEvent)>;

    // The executor its events are posted to; set before open().
    void schedule(std::shared_ptr<platform::async::Executor> executor);
    // None removes the handler; events already posted then find none.
    void setDelegate(EventHandler handler);
    // Posts openCompleted, then hasSpaceAvailable.
    void open();
    // The reader gets the end after the bytes written; later writes fail.
    void close();
    // Takes as many of |count| bytes as there is room for, and answers how many: 0 when full, -1 when the stream is
    // not open (never opened, or closed).
    std::ptrdiff_t write(const std::uint8_t *bytes, std::size_t count);
    // The stream's error (a write while not open); none when there is none.
    [[nodiscard]] std::optional<std::string> streamError() const;

    explicit BoundOutputStream(std::shared_ptr<BoundInputStream::Pipe> pipe) : pipe_(std::move(pipe)) {}

private:
    std::shared_ptr<BoundInputStream::Pipe> pipe_;
};

struct BoundStreamPair {
    std::shared_ptr<BoundInputStream> input;
    std::shared_ptr<BoundOutputStream> output;
};

// A bound pair holding at most |bufferSize| bytes (at least 1) between its halves.
[[nodiscard]] BoundStreamPair makeBoundStreamPair(std::size_t bufferSize);

} // namespace platform::net
