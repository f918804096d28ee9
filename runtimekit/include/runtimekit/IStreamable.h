#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace runtimekit {

// The C seek bases.
enum class StreamSeekType : std::uint32_t { begin = 0, end = 2 };

[[nodiscard]] constexpr std::uint32_t rawValue(StreamSeekType type) {
    return static_cast<std::uint32_t>(type);
}
[[nodiscard]] constexpr std::optional<StreamSeekType> streamSeekTypeFromRawValue(std::uint32_t raw) {
    if (raw == 0) {
        return StreamSeekType::begin;
    }
    if (raw == 2) {
        return StreamSeekType::end;
    }
    return std::nullopt;
}

// A readable stream the C runtime can pull from (through IStreamCore). Failures are thrown; a CommonRunTimeError's
// code reaches C as it is.
class IStreamable {
public:
    virtual ~IStreamable() = default;

    // The length in bytes; by default fails with TAZU_IO_STREAM_GET_LENGTH_UNSUPPORTED.
    [[nodiscard]] virtual std::uint64_t length();

    virtual void seek(std::int64_t offset, StreamSeekType streamSeekType) = 0;

    // A seek by an unsigned offset; by default fails with TAZU_IO_STREAM_SEEK_UNSUPPORTED.
    virtual void seekUnsigned(std::uint64_t offset, StreamSeekType streamSeekType);

    // Writes up to |buffer|'s size at its start and returns the count, or none when the stream has nothing more.
    [[nodiscard]] virtual std::optional<std::size_t> read(std::span<std::uint8_t> buffer) = 0;
};

} // namespace runtimekit
