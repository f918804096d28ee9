// The request-body adapter as the C runtime pulls it: through the facade's C input stream where the C side's view
// matters (counts, end of stream, failures), directly where the thrown error's case and text do.
#include "clientruntime/StreamableHttpBody.h"

#include "clientruntime/BufferedStream.h"
#include "clientruntime/StreamError.h"

#include "runtimekit/IStreamCore.h"

#include "support/TestStreams.h"

#include <tazu/common/byte_buf.h>
#include <tazu/common/error.h>
#include <tazu/io/io.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace clientruntime::streamable_body_test {

using testing::ScriptedStream;

// Keeps each log message as "function: message", so that tests can compare what the adapter logged
// and in which order.
class RecordingAgent final : public LogAgent {
public:
    const std::string &name() const override { return name_; }
    void
    log(LogAgentLevel,
        Message message,
        Deferred<std::optional<Metadata>>,
        Deferred<std::string>,
        std::string_view,
        std::string_view function,
        std::uint64_t) const override {
        // Logging is a const operation, so the mutex and the lines are mutable. The deferred
        // message is evaluated here, while the lock is held.
        std::lock_guard lock(mutex_);
        lines_.push_back(std::string(function) + ": " + message());
    }
    std::vector<std::string> lines() const {
        // Returns a copy made under the lock, so the caller can read it while logging goes on.
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::string name_ = "HttpContent";
    mutable std::mutex mutex_;
    mutable std::vector<std::string> lines_;
};

// Test data whose letters show their own offset: bytes(6) is "abcdef", and after 26 letters it
// starts again at "a".
Data bytes(std::size_t count) {
    Data data(count);
    for (std::size_t i = 0; i < count; ++i) {
        data[i] = static_cast<std::uint8_t>('a' + i % 26);
    }
    return data;
}

// The facade's C stream over an adapter, read as the C HTTP stack reads it.
struct CStream {
    // The adapter is kept as well as the core, so a test can call it directly to see the exception
    // that the C side turns into an error code.
    explicit CStream(ByteStream body, std::shared_ptr<const LogAgent> logger = nullptr)
        : adapter(std::make_shared<StreamableHttpBody>(std::move(body), std::move(logger))),
          core(runtimekit::IStreamCore::make(adapter)) {}

    // The bytes one read of a |capacity| buffer placed; none when the read failed.
    std::optional<std::string> read(std::size_t capacity) {
        std::vector<std::uint8_t> space(capacity);
        // The buffer borrows the vector's memory and starts with length 0 and the full capacity,
        // so its length afterwards is the number of bytes this one read placed.
        tazu_byte_buf buffer = tazu_byte_buf_from_empty_array(space.data(), space.size());
        // A failed read gives no value, while a read that placed nothing gives an empty string.
        // The tests rely on that difference.
        if (tazu_input_stream_read(core->rawValue(), &buffer) != 0) {
            return std::nullopt;
        }
        return std::string(reinterpret_cast<const char *>(buffer.buffer), buffer.len);
    }
    bool atEnd() {
        tazu_stream_status status{};
        EXPECT_EQ(tazu_input_stream_get_status(core->rawValue(), &status), 0);
        return status.is_end_of_stream;
    }
    std::int64_t length() {
        // Starts at -1, so a call that leaves the length unset is not mistaken for an empty body.
        std::int64_t length = -1;
        EXPECT_EQ(tazu_input_stream_get_length(core->rawValue(), &length), 0);
        return length;
    }
    // Returns the C result as it is: 0 when the seek succeeded and -1 when it was refused.
    int seek(std::int64_t offset, tazu_stream_seek_basis basis = TAZU_SSB_BEGIN) {
        return tazu_input_stream_seek(core->rawValue(), offset, basis);
    }

    // Declared before core, because members are initialised in this order and core is made from
    // the adapter.
    std::shared_ptr<StreamableHttpBody> adapter;
    std::shared_ptr<runtimekit::IStreamCore> core;
};

TEST(StreamableHttpBody, DataIsServedInBufferSizedPiecesAndRewinds) {
    CStream stream(ByteStream::data(bytes(10)));
    EXPECT_EQ(stream.length(), 10);
    EXPECT_EQ(stream.read(4), "abcd");
    EXPECT_EQ(stream.read(4), "efgh");
    EXPECT_EQ(stream.read(4), "ij");
    // The short read has taken the last two bytes, yet the end is not reported. It shows only
    // after a further read finds nothing left.
    EXPECT_FALSE(stream.atEnd());
    EXPECT_EQ(stream.read(4), "");
    EXPECT_TRUE(stream.atEnd());

    EXPECT_EQ(stream.seek(0), 0);
    // Rewinding must also clear the end, or the C side would take a body about to be resent as
    // already finished.
    EXPECT_FALSE(stream.atEnd());
    EXPECT_EQ(stream.read(3), "abc");
    EXPECT_EQ(stream.seek(8), 0);
    // The offset counts from the beginning, so seeking to 8 of 10 bytes leaves two to read.
    EXPECT_EQ(stream.read(4), "ij");

    // Outside the bytes: refused, never read from.
    EXPECT_THROW(stream.adapter->seek(11, runtimekit::StreamSeekType::begin), StreamError);
    // Offset 10 would be the end of the data, so 11 is the first one past it and -1 the first one
    // before it. Direct calls show the exception.
    EXPECT_THROW(stream.adapter->seek(-1, runtimekit::StreamSeekType::begin), StreamError);
    // The same refusal through the C stream is a result code plus the last error, as no exception
    // may pass into C.
    EXPECT_EQ(stream.seek(-1), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_IO_STREAM_SEEK_FAILED);

    // An empty buffer before the end is "nothing yet", not the end.
    std::uint8_t none = 0;
    stream.adapter->seek(0, runtimekit::StreamSeekType::begin);
    // A size of 0 is returned here, not an empty optional, which would mean that the body has
    // ended.
    EXPECT_EQ(stream.adapter->read(std::span<std::uint8_t>(&none, 0)), std::optional<std::size_t>(0));
}

TEST(StreamableHttpBody, BodiesWithoutBytesAreEmptyAtOnce) {
    // No stream, absent data and empty data are three ways to have no body, and the C side must
    // not see a difference between them.
    for (ByteStream body : {ByteStream::noStream(), ByteStream::data(std::nullopt), ByteStream::data(Data{})}) {
        CStream stream(body);
        EXPECT_EQ(stream.length(), 0);
        EXPECT_EQ(stream.read(8), "");
        EXPECT_TRUE(stream.atEnd());
        // Position 0 is also the end of an empty body, and seeking there is allowed, so such a
        // request can be sent again.
        EXPECT_EQ(stream.seek(0), 0);
    }
}

TEST(StreamableHttpBody, SeekingFromTheEndIsRefusedForEveryBody) {
    auto seekable = std::make_shared<ScriptedStream>(bytes(5), true, true);
    // Even the body whose length is known and whose stream can seek is refused: the basis alone
    // decides, not what the body could do.
    for (ByteStream body : {ByteStream::data(bytes(5)), ByteStream::stream(seekable), ByteStream::noStream()}) {
        StreamableHttpBody adapter(body);
        try {
            adapter.seek(0, runtimekit::StreamSeekType::end);
            // Reached only if the seek did not throw, which would otherwise pass unnoticed.
            ADD_FAILURE() << "a seek from the end succeeded";
        } catch (const StreamError &error) {
            EXPECT_EQ(error.errorCase(), StreamError::Case::notSupported);
            EXPECT_EQ(error.message(), "Seeking from end is not supported. Only seeking from beginning is supported.");
        }
        // A second adapter over the same body checks what the C side gets for the same seek.
        CStream stream(body);
        EXPECT_EQ(stream.seek(0, TAZU_SSB_END), -1);
        EXPECT_EQ(tazu_last_error(), TAZU_IO_STREAM_SEEK_FAILED);
    }
}

TEST(StreamableHttpBody, StreamsAreReadWhereTheyStandAndEndByTheirLength) {
    struct Case {
        const char *name;
        bool knowsLength;
        bool endsWithNone;
        std::vector<std::string> reads; // "<end>" for the end of the body
        // A stream of unknown length reports 0, so 0 does not prove that the body is empty.
        std::int64_t length;
    };
    const Case cases[] = {
        {"known length: an empty read at the length is the end", true, false, {"abcd", "ef", "<end>"}, 6},
        {"unknown length: an empty read is nothing yet", false, false, {"abcd", "ef", "", ""}, 0},
        {"a stream that ends says so", false, true, {"abcd", "ef", "<end>"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto source = std::make_shared<ScriptedStream>(bytes(6), c.knowsLength, false);
        source->endsWithNone = c.endsWithNone;
        CStream stream(ByteStream::stream(source));
        EXPECT_EQ(stream.length(), c.length);
        for (const std::string &expected : c.reads) {
            // The marker stands for an empty read after which the end is reported. A plain empty
            // string in the table is also an empty read, but the stream must still be open
            // afterwards.
            if (expected == "<end>") {
                EXPECT_EQ(stream.read(4), "");
                EXPECT_TRUE(stream.atEnd());
            } else {
                EXPECT_EQ(stream.read(4), expected);
                EXPECT_FALSE(stream.atEnd());
            }
        }
        // The reads of 4 and 2 bytes add up to 6. Empty reads do not move the position.
        EXPECT_EQ(stream.adapter->position(), 6);
    }

    // The adapter starts where the stream stands.
    auto advanced = std::make_shared<ScriptedStream>(bytes(6), true, true);
    // Moved before the adapter is made, so two of the six bytes are already behind it and "cdef"
    // is what remains.
    advanced->seek(2);
    CStream fromTwo(ByteStream::stream(advanced));
    EXPECT_EQ(fromTwo.adapter->position(), 2);
    EXPECT_EQ(fromTwo.read(10), "cdef");

    // A read failure reaches C as a failed read.
    auto failing = std::make_shared<ScriptedStream>(bytes(6), true, true);
    failing->failReads = true;
    CStream broken(ByteStream::stream(failing));
    // No value, as opposed to an empty string: the C caller must be able to tell a failure from a
    // body with nothing ready.
    EXPECT_EQ(broken.read(4), std::nullopt);
    EXPECT_EQ(tazu_last_error(), TAZU_IO_STREAM_READ_FAILED);
}

TEST(StreamableHttpBody, ASeekableStreamIsRewound) {
    auto agent = std::make_shared<RecordingAgent>();
    auto source = std::make_shared<ScriptedStream>(bytes(6), true, true);
    CStream stream(ByteStream::stream(source), agent);
    EXPECT_EQ(stream.read(4), "abcd");
    EXPECT_EQ(stream.seek(1), 0);
    // The seek moves the underlying stream itself, not just a position kept by the adapter.
    EXPECT_EQ(source->position(), 1);
    // Ten bytes are asked for, but from offset 1 only five are left, and five is also the count
    // logged below.
    EXPECT_EQ(stream.read(10), "bcdef");
    EXPECT_EQ(
        agent->lines(),
        (std::vector<std::string>{
            "read(buffer:): read 4 bytes from stream",
            "seek(offset:streamSeekType:): seeking to offset 1 in data",
            "read(buffer:): read 5 bytes from stream"}));
}

// A stream that cannot seek cannot be rewound for a resend: only a seek to where it stands succeeds, so a resent
// request never carries the rest of a body as if it were the whole.
TEST(StreamableHttpBody, AStreamThatCannotSeekRefusesToMove) {
    auto agent = std::make_shared<RecordingAgent>();
    auto source = std::make_shared<BufferedStream>(bytes(6), true);
    CStream stream(ByteStream::stream(source), agent);
    // Nothing has been read, so the stream already stands at 0 and the seek has nothing to move.
    EXPECT_EQ(stream.seek(0), 0);
    EXPECT_EQ(stream.read(4), "abcd");

    try {
        // Four bytes are gone by now, so going back to 0 would need them again. The direct call
        // shows the error case, and the C call after it the code.
        stream.adapter->seek(0, runtimekit::StreamSeekType::begin);
        ADD_FAILURE() << "a stream that cannot seek was rewound";
    } catch (const StreamError &error) {
        EXPECT_EQ(error.errorCase(), StreamError::Case::notSupported);
    }
    EXPECT_EQ(stream.seek(0), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_IO_STREAM_SEEK_FAILED);
    // Seeking to 4 succeeds because the four bytes read put the stream exactly there.
    EXPECT_EQ(stream.seek(4), 0);
    // The refused seeks have neither consumed nor skipped anything, so the rest of the body
    // follows on.
    EXPECT_EQ(stream.read(4), "ef");
    // The first line comes from the opening seek to 0, so the message is logged even when the seek
    // is accepted.
    EXPECT_EQ(agent->lines().at(0), "seek(offset:streamSeekType:): stream doesn't support seeking, skip seeking.");
}

} // namespace clientruntime::streamable_body_test
