/*
 * Presents a file handle as a seekable input stream, turning signed offsets into absolute
 * positions and end of file into an absent result.
 */
#include "runtimekit/FileHandleStream.h"

#include "runtimekit/CommonRunTimeError.h"

#include <tazu/io/io.h>

#include <cstdint>

namespace runtimekit {

std::uint64_t FileHandleStream::length() {
    return fileHandle_.length();
}

void FileHandleStream::seek(std::int64_t offset, StreamSeekType streamSeekType) {
    if (streamSeekType == StreamSeekType::end) {
        if (offset == 0) {
            fileHandle_.seekToEnd();
            return;
        }
        std::uint64_t fileLength = length();
        // Negating INT64_MIN would overflow, so its magnitude is built in unsigned arithmetic.
        // With a length of 100, an offset of -30 seeks to 70, while -101 is refused.
        std::uint64_t back =
            offset == INT64_MIN ? static_cast<std::uint64_t>(INT64_MAX) + 1 : static_cast<std::uint64_t>(-offset);
        if (offset > 0 || back > fileLength) {
            throw CommonRunTimeError(CRTError(TAZU_IO_STREAM_INVALID_SEEK_POSITION));
        }
        fileHandle_.seek(fileLength - back);
        return;
    }
    if (offset < 0) {
        throw CommonRunTimeError(CRTError(TAZU_IO_STREAM_INVALID_SEEK_POSITION));
    }
    fileHandle_.seek(static_cast<std::uint64_t>(offset));
}

std::optional<std::size_t> FileHandleStream::read(std::span<std::uint8_t> buffer) {
    std::size_t n = fileHandle_.read(buffer);
    // Zero bytes mean the end only if some were asked for; an empty buffer gets 0.
    if (n == 0 && !buffer.empty()) {
        return std::nullopt;
    }
    return n;
}

} // namespace runtimekit
