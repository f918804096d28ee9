#pragma once

#include "clientruntime/Stream.h"
#include "clientruntime/StreamError.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace clientruntime::testing {

// An in-memory stream whose length report and seeking the test chooses: |length| none hides the length, a
// non-seekable stream refuses seek like a BufferedStream does.
class ScriptedStream final : public Stream {
public:
    ScriptedStream(Data bytes, bool knowsLength, bool seekable)
        : bytes_(std::move(bytes)), knowsLength_(knowsLength), seekable_(seekable) {}

    std::int64_t position() const override { return position_; }
    std::optional<std::int64_t> length() const override {
        return knowsLength_ ? std::optional<std::int64_t>(static_cast<std::int64_t>(bytes_.size())) : std::nullopt;
    }
    bool isEmpty() const override { return bytes_.empty(); }
    bool isSeekable() const override { return seekable_; }

    std::optional<Data> read(std::size_t upToCount) override {
        if (failReads) {
            throw StreamError::invalidOffset("scripted read failure");
        }
        const auto start = static_cast<std::size_t>(position_);
        if (start >= bytes_.size() && endsWithNone) {
            return std::nullopt;
        }
        const std::size_t count = std::min(upToCount, bytes_.size() - std::min(start, bytes_.size()));
        Data piece(
            bytes_.begin() + static_cast<std::ptrdiff_t>(start),
            bytes_.begin() + static_cast<std::ptrdiff_t>(start + count));
        position_ += static_cast<std::int64_t>(count);
        return piece;
    }
    platform::async::Task<std::optional<Data>> readAsync(std::size_t upToCount) override { co_return read(upToCount); }
    std::optional<Data> readToEnd() override { return read(bytes_.size()); }
    platform::async::Task<std::optional<Data>> readToEndAsync() override { co_return readToEnd(); }
    void seek(std::int64_t toOffset) override {
        if (!seekable_) {
            Stream::seek(toOffset);
        }
        position_ = toOffset;
    }
    void write(const Data &) override { throw std::logic_error("not written"); }
    void close() override {}
    void closeWithError(std::exception_ptr) override {}

    // At the end a read gives no bytes (as a stream still being filled does) unless this is set.
    bool endsWithNone = false;
    bool failReads = false;

private:
    Data bytes_;
    std::int64_t position_ = 0;
    bool knowsLength_;
    bool seekable_;
};

} // namespace clientruntime::testing
