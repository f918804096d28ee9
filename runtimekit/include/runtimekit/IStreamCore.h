#pragma once

#include "runtimekit/IStreamable.h"

#include <tazu/io/stream.h>

#include <memory>
#include <mutex>

namespace runtimekit {

// An IStreamable handed to C as a C input stream (request bodies, chunks, data frames). Every C acquire and release
// is a strong reference to the core, so it lives as long as the facade owner or any C holder needs it. A stream is
// read by one C thread at a time; acquire and release may come from any thread.
class IStreamCore : public std::enable_shared_from_this<IStreamCore> {
    struct Passkey {};

public:
    [[nodiscard]] static std::shared_ptr<IStreamCore> make(std::shared_ptr<IStreamable> iStreamable);
    IStreamCore(Passkey, std::shared_ptr<IStreamable> iStreamable);
    IStreamCore(const IStreamCore &) = delete;
    IStreamCore &operator=(const IStreamCore &) = delete;

    // The C stream; valid while this core lives.
    [[nodiscard]] tazu_input_stream *rawValue() { return &rawValue_; }
    [[nodiscard]] const std::shared_ptr<IStreamable> &iStreamable() const { return iStreamable_; }

private:
    static IStreamCore &from(tazu_input_stream *stream) { return *static_cast<IStreamCore *>(stream->impl); }
    static int seek(tazu_input_stream *stream, std::int64_t offset, tazu_stream_seek_basis basis);
    static int read(tazu_input_stream *stream, tazu_byte_buf *dest);
    static int getStatus(tazu_input_stream *stream, tazu_stream_status *status);
    static int getLength(tazu_input_stream *stream, std::int64_t *outLength);
    static void acquire(tazu_input_stream *stream);
    static void release(tazu_input_stream *stream);

    static const tazu_input_stream_vtable kVtable;

    tazu_input_stream rawValue_{};
    std::shared_ptr<IStreamable> iStreamable_;
    bool isEndOfStream_ = false;

    std::mutex referencesMutex_;
    long cReferences_ = 0;
    std::shared_ptr<IStreamCore> heldByC_;
};

} // namespace runtimekit
