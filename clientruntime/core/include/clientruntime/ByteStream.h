#pragma once

#include "clientruntime/Data.h"
#include "clientruntime/Stream.h"

#include "platform/async/Task.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace clientruntime {

// A request or response body: the whole of it in memory (data; an absent buffer is an empty body), a stream that
// is read or written piece by piece, or no body at all. A value: copies share the stream object and the buffer,
// which is never changed. No lock.
class ByteStream {
public:
    enum class Case { data, stream, noStream };

    // data with an absent buffer.
    ByteStream() = default;

    [[nodiscard]] static ByteStream data(std::optional<Data> bytes);
    // A null stream is no body (noStream).
    [[nodiscard]] static ByteStream stream(std::shared_ptr<Stream> stream);
    [[nodiscard]] static ByteStream noStream();
    // data with an absent buffer.
    [[nodiscard]] static ByteStream empty() { return ByteStream(); }

    [[nodiscard]] Case kind() const { return static_cast<Case>(value_.index()); }
    // The buffer of data; null for an absent buffer and for the other cases.
    [[nodiscard]] const Data *data() const;
    // The stream of stream; null for the other cases.
    [[nodiscard]] std::shared_ptr<Stream> stream() const;

    // No bytes to send: data without a buffer or with an empty one, a stream that says so, or noStream.
    [[nodiscard]] bool isEmpty() const;

    // The whole body: data's buffer as it is (an absent one stays absent); a stream's readToEndAsync(), after a seek
    // to offset 0 when it is seekable; none for noStream. The stream's failures pass through.
    [[nodiscard]] platform::async::Task<std::optional<Data>> readData() const;

    // What logs show: "nil (Data)", "12 bytes", the byte count of what a seekable stream holds past its position
    // (the position is kept) or "Stream not readable", "Stream (non-seekable, Position: 5, Length: -1)", "nil".
    // Never fails.
    [[nodiscard]] std::string debugDescription() const;

private:
    struct NoStream {};
    using Value = std::variant<std::shared_ptr<const Data>, std::shared_ptr<Stream>, NoStream>;

    explicit ByteStream(Value value) : value_(std::move(value)) {}

    Value value_;
};

} // namespace clientruntime
