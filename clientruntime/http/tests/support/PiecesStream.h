#pragma once

#include "clientruntime/Stream.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace clientruntime::testing {

// A body that hands over the scripted pieces, one a read whatever was asked (cut to the count), then its end: reads
// as short as a network's. Its length is the pieces' total; after the pieces a read fails with |failure| once, when
// one is given.
class PiecesStream final : public Stream {
public:
    explicit PiecesStream(std::vector<Data> pieces, std::exception_ptr failure = nullptr)
        : pieces_(pieces.begin(), pieces.end()), failure_(std::move(failure)) {
        for (const Data &piece : pieces) {
            length_ += static_cast<std::int64_t>(piece.size());
        }
    }

    [[nodiscard]] std::int64_t position() const override { return position_; }
    [[nodiscard]] std::optional<std::int64_t> length() const override { return length_; }
    [[nodiscard]] bool isEmpty() const override { return pieces_.empty(); }
    [[nodiscard]] bool isSeekable() const override { return false; }
    std::optional<Data> read(std::size_t upToCount) override {
        if (pieces_.empty()) {
            if (failure_) {
                std::rethrow_exception(std::exchange(failure_, nullptr));
            }
            return std::nullopt;
        }
        Data piece = std::move(pieces_.front());
        pieces_.pop_front();
        if (piece.size() > upToCount) {
            pieces_.emplace_front(piece.begin() + static_cast<std::ptrdiff_t>(upToCount), piece.end());
            piece.resize(upToCount);
        }
        position_ += static_cast<std::int64_t>(piece.size());
        return piece;
    }
    platform::async::Task<std::optional<Data>> readAsync(std::size_t upToCount) override { co_return read(upToCount); }
    std::optional<Data> readToEnd() override { return std::nullopt; }
    platform::async::Task<std::optional<Data>> readToEndAsync() override { co_return std::nullopt; }
    void write(const Data &) override {}
    void close() override {}
    void closeWithError(std::exception_ptr) override {}

private:
    std::deque<Data> pieces_;
    std::exception_ptr failure_;
    std::int64_t length_ = 0;
    std::int64_t position_ = 0;
};

} // namespace clientruntime::testing
