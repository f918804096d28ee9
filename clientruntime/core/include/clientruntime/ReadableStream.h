#pragma once

#include "clientruntime/Data.h"

#include "platform/async/Task.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace clientruntime {

// A stream that is read piece by piece; held by std::shared_ptr. Failures are thrown (or carried by the task).
class ReadableStream {
public:
    virtual ~ReadableStream() = default;

    // The offset of the next byte to be read.
    [[nodiscard]] virtual std::int64_t position() const = 0;
    // The whole length, when it is known.
    [[nodiscard]] virtual std::optional<std::int64_t> length() const = 0;
    // Nothing is left to read.
    [[nodiscard]] virtual bool isEmpty() const = 0;
    // seek(toOffset) is supported.
    [[nodiscard]] virtual bool isSeekable() const = 0;

    // At most |upToCount| bytes from the position, which moves past them; none when no more can be read.
    virtual std::optional<Data> read(std::size_t upToCount) = 0;
    // The same, waiting until data, the end or a failure is there.
    virtual platform::async::Task<std::optional<Data>> readAsync(std::size_t upToCount) = 0;
    // All that is left; none when nothing can be read.
    virtual std::optional<Data> readToEnd() = 0;
    virtual platform::async::Task<std::optional<Data>> readToEndAsync() = 0;
    // Moves the position to |toOffset|.
    virtual void seek(std::int64_t toOffset) = 0;
};

} // namespace clientruntime
