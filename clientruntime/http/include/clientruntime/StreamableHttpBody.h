#pragma once

#include "clientruntime/ByteStream.h"
#include "clientruntime/LogAgent.h"

#include "runtimekit/IStreamable.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace clientruntime {

// A request body as the C runtime pulls it: bytes are served from memory at the adapter's own position, a stream is
// read synchronously (an open BufferedStream with nothing buffered yet gives 0, so the C side polls rather than
// blocks), and no body is empty. Serves one request at a time on whichever thread calls it; no lock of its own.
class StreamableHttpBody final : public runtimekit::IStreamable {
public:
    // The logger defaults to a StandardLogAgent labelled "HttpContent".
    explicit StreamableHttpBody(ByteStream body, std::shared_ptr<const LogAgent> logger = nullptr);

    // The byte count of data, a stream's length (0 when it does not know it), 0 for no body.
    [[nodiscard]] std::uint64_t length() override;

    // Only from the beginning (else StreamError::notSupported). Data moves to |offset| (StreamError::invalidOffset
    // outside its bytes); a seekable stream is seeked, its failure passed on. A stream that cannot seek accepts only
    // its current position and refuses any other with StreamError::notSupported: a resent body goes out whole or
    // not at all.
    void seek(std::int64_t offset, runtimekit::StreamSeekType streamSeekType) override;

    // The count placed at |buffer|'s start; 0 when nothing is there yet; none at the end of the body. A stream's
    // read failure passes on.
    [[nodiscard]] std::optional<std::size_t> read(std::span<std::uint8_t> buffer) override;

    [[nodiscard]] std::int64_t position() const { return position_; }
    [[nodiscard]] const ByteStream &body() const { return body_; }

private:
    std::int64_t position_ = 0;
    ByteStream body_;
    std::shared_ptr<const LogAgent> logger_;
};

} // namespace clientruntime
