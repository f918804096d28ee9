#include "runtimekit/IStreamCore.h"

#include "runtimekit/CommonRunTimeError.h"

#include <platform/core/CallbackGuard.h>

#include <tazu/common/error.h>
#include <tazu/io/io.h>

#include <cstdint>
#include <limits>

namespace runtimekit {

namespace {

// Runs one stream operation for C: 0 on success; a failure raises its C code (a CommonRunTimeError's own, else
// |otherFailure|) and returns -1. Nothing escapes into C.
template <typename Body> int forC(const char *operation, int otherFailure, Body &&body) noexcept {
    int code = 0;
    platform::core::guardCallback(operation, [&] {
        try {
            body();
        } catch (const CommonRunTimeError &error) {
            code = error.crtError().code;
        } catch (...) {
            code = otherFailure;
        }
    });
    if (code != 0) {
        tazu_raise_error_private(code);
        return -1;
    }
    return 0;
}

} // namespace

const tazu_input_stream_vtable IStreamCore::kVtable = {
    &IStreamCore::seek,
    &IStreamCore::read,
    &IStreamCore::getStatus,
    &IStreamCore::getLength,
    &IStreamCore::acquire,
    &IStreamCore::release,
};

std::shared_ptr<IStreamCore> IStreamCore::make(std::shared_ptr<IStreamable> iStreamable) {
    return std::make_shared<IStreamCore>(Passkey{}, std::move(iStreamable));
}

IStreamCore::IStreamCore(Passkey, std::shared_ptr<IStreamable> iStreamable) : iStreamable_(std::move(iStreamable)) {
    rawValue_.impl = this;
    rawValue_.vtable = &kVtable;
}

int IStreamCore::seek(tazu_input_stream *stream, std::int64_t offset, tazu_stream_seek_basis basis) {
    IStreamCore &core = from(stream);
    return forC("IStreamCore::seek", TAZU_IO_STREAM_SEEK_FAILED, [&] {
        core.iStreamable_->seek(offset, basis == TAZU_SSB_END ? StreamSeekType::end : StreamSeekType::begin);
        core.isEndOfStream_ = false;
    });
}

int IStreamCore::read(tazu_input_stream *stream, tazu_byte_buf *dest) {
    IStreamCore &core = from(stream);
    return forC("IStreamCore::read", TAZU_IO_STREAM_READ_FAILED, [&] {
        std::span<std::uint8_t> space(dest->buffer + dest->len, dest->capacity - dest->len);
        std::optional<std::size_t> count = core.iStreamable_->read(space);
        if (!count) {
            core.isEndOfStream_ = true;
            return;
        }
        dest->len += std::min(*count, space.size());
    });
}

int IStreamCore::getStatus(tazu_input_stream *stream, tazu_stream_status *status) {
    status->is_end_of_stream = from(stream).isEndOfStream_;
    status->is_valid = true;
    return 0;
}

int IStreamCore::getLength(tazu_input_stream *stream, std::int64_t *outLength) {
    IStreamCore &core = from(stream);
    return forC("IStreamCore::getLength", TAZU_IO_STREAM_GET_LENGTH_FAILED, [&] {
        std::uint64_t length = core.iStreamable_->length();
        // The C length is signed: a stream of 2^63 bytes or more cannot report its length.
        if (length > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw CommonRunTimeError(CRTError(TAZU_IO_STREAM_GET_LENGTH_FAILED));
        }
        *outLength = static_cast<std::int64_t>(length);
    });
}

void IStreamCore::acquire(tazu_input_stream *stream) {
    IStreamCore &core = from(stream);
    platform::core::guardCallback("IStreamCore::acquire", [&core] {
        std::lock_guard lock(core.referencesMutex_);
        if (core.cReferences_++ == 0) {
            core.heldByC_ = core.shared_from_this();
        }
    });
}

void IStreamCore::release(tazu_input_stream *stream) {
    IStreamCore &core = from(stream);
    platform::core::guardCallback("IStreamCore::release", [&core] {
        std::shared_ptr<IStreamCore> last;
        {
            std::lock_guard lock(core.referencesMutex_);
            if (--core.cReferences_ == 0) {
                last = std::move(core.heldByC_);
            }
        }
        // |last| may be the final reference: the core goes here, after its lock is let go.
    });
}

} // namespace runtimekit
