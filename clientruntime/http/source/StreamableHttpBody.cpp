/*
 * Presents a request body, held in memory or behind a stream, through one interface of length,
 * seek and read. In-memory data is walked with a position kept here, while a stream does its own
 * seeking and reading. A read copies into the caller's buffer and tells two empty outcomes apart:
 * no value means the body has ended, zero means that nothing was copied but the end is not
 * established.
 */
#include "clientruntime/StreamableHttpBody.h"

#include "clientruntime/StandardLogAgent.h"
#include "clientruntime/StreamError.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace clientruntime {

namespace {

constexpr const char *kBodyFile = "WrenfoldHTTPClient/StreamableHttpBody.cpp";
constexpr const char *kSeek = "seek(offset:streamSeekType:)";
constexpr const char *kRead = "read(buffer:)";

} // namespace

StreamableHttpBody::StreamableHttpBody(ByteStream body, std::shared_ptr<const LogAgent> logger)
    : body_(std::move(body)), logger_(logger ? std::move(logger) : std::make_shared<StandardLogAgent>("HttpContent")) {
    // A stream may already have been read in part, so counting starts where it stands rather than
    // at zero.
    if (std::shared_ptr<Stream> stream = body_.stream()) {
        position_ = stream->position();
    }
}

std::uint64_t StreamableHttpBody::length() {
    if (const Data *data = body_.data()) {
        return data->size();
    }
    if (std::shared_ptr<Stream> stream = body_.stream()) {
        // An unknown or negative stream length is reported as 0, so a caller cannot tell it from
        // an empty body by this value alone.
        return static_cast<std::uint64_t>(std::max<std::int64_t>(stream->length().value_or(0), 0));
    }
    return 0;
}

void StreamableHttpBody::seek(std::int64_t offset, runtimekit::StreamSeekType streamSeekType) {
    // Every other seek type is handled alike, with the offset taken as absolute.
    if (streamSeekType == runtimekit::StreamSeekType::end) {
        throw StreamError::notSupported("Seeking from end is not supported. Only seeking from beginning is supported.");
    }
    if (const Data *data = body_.data()) {
        // The offset just past the last byte is allowed: for 10 bytes, 10 is accepted and the next
        // read reports the end, while 11 throws.
        if (offset < 0 || static_cast<std::uint64_t>(offset) > data->size()) {
            throw StreamError::invalidOffset(
                "Offset " + std::to_string(offset) + " is outside the body of " + std::to_string(data->size()) +
                " bytes.");
        }
        position_ = offset;
        logger_->debug(
            [&] { return "seeking to offset " + std::to_string(offset) + " in data"; }, kBodyFile, kSeek, __LINE__);
        return;
    }
    std::shared_ptr<Stream> stream = body_.stream();
    if (!stream) {
        return;
    }
    if (stream->isSeekable()) {
        logger_->debug(
            [&] { return "seeking to offset " + std::to_string(offset) + " in data"; }, kBodyFile, kSeek, __LINE__);
        stream->seek(offset);
        return;
    }
    // A seek to where the stream already stands, such as 0 on an unread one, passes as a no-op.
    logger_->debug("stream doesn't support seeking, skip seeking.", kBodyFile, kSeek, __LINE__);
    // Going on from elsewhere would send a body that is not the request's.
    if (offset != stream->position()) {
        throw StreamError::notSupported(
            "The body's stream cannot seek to offset " + std::to_string(offset) + " from position " +
            std::to_string(stream->position()) + ".");
    }
}

std::optional<std::size_t> StreamableHttpBody::read(std::span<std::uint8_t> buffer) {
    if (const Data *data = body_.data()) {
        const auto size = static_cast<std::int64_t>(data->size());
        // For 10 bytes at position 8 and a buffer of 4, min(4, 2) copies 2 and moves to 10; the
        // next read copies none and reports the end.
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(
            static_cast<std::int64_t>(buffer.size()), std::max<std::int64_t>(size - position_, 0)));
        if (count > 0) {
            std::memcpy(buffer.data(), data->data() + position_, count);
        }
        position_ += static_cast<std::int64_t>(count);
        logger_->debug(
            [&] { return "read " + std::to_string(count) + " bytes from data"; }, kBodyFile, kRead, __LINE__);
        if (count > 0) {
            return count;
        }
        // Reached with nothing copied: short of the end that means an empty buffer, which must not
        // be mistaken for the end of the body.
        return position_ >= size ? std::nullopt : std::optional<std::size_t>(0);
    }
    std::shared_ptr<Stream> stream = body_.stream();
    if (!stream) {
        return std::nullopt;
    }
    std::optional<Data> bytes = stream->read(buffer.size());
    if (!bytes) {
        return std::nullopt;
    }
    // Bounds the copy by the buffer even if the stream returns more than was asked for.
    const std::size_t count = std::min(bytes->size(), buffer.size());
    if (count > 0) {
        std::memcpy(buffer.data(), bytes->data(), count);
    }
    position_ += static_cast<std::int64_t>(count);
    logger_->debug([&] { return "read " + std::to_string(count) + " bytes from stream"; }, kBodyFile, kRead, __LINE__);
    if (count > 0) {
        return count;
    }
    // An empty read ends the body only when the length is known and reached. With an unknown
    // length it gives 0, and the end shows when the stream's read returns no value.
    const std::optional<std::int64_t> length = stream->length();
    return length && *length == stream->position() ? std::nullopt : std::optional<std::size_t>(0);
}

} // namespace clientruntime
