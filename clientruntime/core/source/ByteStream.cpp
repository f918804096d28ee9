/*
 * Carries a body as one of three alternatives: a shared buffer that may be absent, a shared
 * stream, or no stream. The factories choose the alternative, and the readers switch on kind()
 * before touching the buffer or the stream. Reading the whole body and describing it both consume
 * a stream, so both rely on seeking: the first to start at the beginning, the second to return to
 * where it was.
 */
#include "clientruntime/ByteStream.h"

namespace clientruntime {

namespace {

std::string describe(const Data &bytes) {
    return std::to_string(bytes.size()) + " bytes";
}

// A task of its own, holding its body by value: the ByteStream it came from may be gone before it runs.
platform::async::Task<std::optional<Data>> readWhole(ByteStream body) {
    switch (body.kind()) {
        case ByteStream::Case::data:
            co_return body.data() != nullptr ? std::optional<Data>(*body.data()) : std::nullopt;
        case ByteStream::Case::stream: {
            const std::shared_ptr<Stream> stream = body.stream();
            if (stream->isSeekable()) {
                // Bytes read earlier are included again: a 10-byte stream at position 3 gives all
                // 10. One that cannot seek gives only what is left.
                stream->seek(0);
            }
            co_return co_await stream->readToEndAsync();
        }
        case ByteStream::Case::noStream:
            break;
    }
    co_return std::nullopt;
}

} // namespace

ByteStream ByteStream::data(std::optional<Data> bytes) {
    // Absent bytes still select the data alternative, with a null pointer, so data() has to be
    // checked for null even when kind() is data.
    return ByteStream(bytes ? std::make_shared<const Data>(std::move(*bytes)) : nullptr);
}

ByteStream ByteStream::stream(std::shared_ptr<Stream> stream) {
    // A null pointer becomes noStream, which lets the stream cases elsewhere dereference without a
    // check.
    if (!stream) {
        return noStream();
    }
    return ByteStream(Value(std::in_place_index<1>, std::move(stream)));
}

ByteStream ByteStream::noStream() {
    return ByteStream(Value(NoStream{}));
}

const Data *ByteStream::data() const {
    const auto *buffer = std::get_if<0>(&value_);
    return buffer != nullptr ? buffer->get() : nullptr;
}

std::shared_ptr<Stream> ByteStream::stream() const {
    const auto *stream = std::get_if<1>(&value_);
    return stream != nullptr ? *stream : nullptr;
}

bool ByteStream::isEmpty() const {
    switch (kind()) {
        case Case::data:
            // An absent buffer and one of zero bytes both count as empty.
            return data() == nullptr || data()->empty();
        case Case::stream:
            return stream()->isEmpty();
        case Case::noStream:
            break;
    }
    return true;
}

platform::async::Task<std::optional<Data>> ByteStream::readData() const {
    return readWhole(*this);
}

std::string ByteStream::debugDescription() const {
    switch (kind()) {
        case Case::data:
            return data() != nullptr ? describe(*data()) : "nil (Data)";
        case Case::stream: {
            const std::shared_ptr<Stream> stream = this->stream();
            if (stream->isSeekable()) {
                const std::int64_t position = stream->position();
                // A stream that cannot seek back after all is not read: the log would take its bytes.
                bool seeks = true;
                try {
                    // Seeking to the current position moves nothing and only tests the ability:
                    // Stream's own seek throws even when isSeekable() is true.
                    stream->seek(position);
                } catch (...) {
                    seeks = false;
                }
                if (seeks) {
                    std::optional<Data> rest;
                    try {
                        rest = stream->readToEnd();
                    } catch (...) {
                        rest.reset();
                    }
                    // Done after a failed read too, which may have moved the position before it
                    // threw.
                    try {
                        stream->seek(position);
                    } catch (...) {
                        // The text is what counts here.
                    }
                    // Counts from the current position, not from the start: position 4 of 10 bytes
                    // gives "6 bytes".
                    return rest ? describe(*rest) : "Stream not readable";
                }
            }
            // Nothing is read on this path; an unknown length is shown as -1.
            const std::optional<std::int64_t> length = stream->length();
            return "Stream (non-seekable, Position: " + std::to_string(stream->position()) +
                   ", Length: " + std::to_string(length.value_or(-1)) + ")";
        }
        case Case::noStream:
            break;
    }
    return "nil";
}

} // namespace clientruntime
