#include "runtimekit/IStreamable.h"

#include "runtimekit/CommonRunTimeError.h"

#include <tazu/io/io.h>

namespace runtimekit {

std::uint64_t IStreamable::length() {
    throw CommonRunTimeError(CRTError(TAZU_IO_STREAM_GET_LENGTH_UNSUPPORTED));
}

void IStreamable::seekUnsigned(std::uint64_t, StreamSeekType) {
    throw CommonRunTimeError(CRTError(TAZU_IO_STREAM_SEEK_UNSUPPORTED));
}

} // namespace runtimekit
