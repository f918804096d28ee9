#pragma once

#include "runtimekit/IStreamable.h"

#include <platform/foundation/FileHandle.h>

namespace runtimekit {

// A file read as a stream. Seeks outside the file fail with TAZU_IO_STREAM_INVALID_SEEK_POSITION; the file
// handle's own failures are its FileHandleError.
class FileHandleStream final : public IStreamable {
public:
    explicit FileHandleStream(platform::foundation::FileHandle fileHandle) : fileHandle_(std::move(fileHandle)) {}

    // The size of the file; the position stays where it was.
    [[nodiscard]] std::uint64_t length() override;
    void seek(std::int64_t offset, StreamSeekType streamSeekType) override;
    // None at the end of the file.
    [[nodiscard]] std::optional<std::size_t> read(std::span<std::uint8_t> buffer) override;

    [[nodiscard]] platform::foundation::FileHandle &fileHandle() { return fileHandle_; }

private:
    platform::foundation::FileHandle fileHandle_;
};

} // namespace runtimekit
