#include "clientruntime/ByteStream.h"
#include "clientruntime/ByteStreamError.h"
#include "clientruntime/StreamError.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {

using namespace clientruntime;
using platform::async::syncWait;
using platform::async::Task;

// A stream over bytes in memory that relies on Stream's own seek(). It says it is seekable when told to (a stream
// that claims more than it does), and its length is known unless told otherwise.
class MemoryStream : public Stream {
public:
    explicit MemoryStream(Data bytes, bool claimsSeekable = false, bool lengthKnown = true)
        : bytes_(std::move(bytes)), claimsSeekable_(claimsSeekable), lengthKnown_(lengthKnown) {}

    std::int64_t position() const override { return static_cast<std::int64_t>(position_); }
    std::optional<std::int64_t> length() const override {
        return lengthKnown_ ? std::optional<std::int64_t>(static_cast<std::int64_t>(bytes_.size())) : std::nullopt;
    }
    bool isEmpty() const override { return position_ >= bytes_.size(); }
    bool isSeekable() const override { return claimsSeekable_; }
    std::optional<Data> read(std::size_t upToCount) override {
        if (failReads) {
            throw std::runtime_error("read failed");
        }
        if (isEmpty()) {
            return std::nullopt;
        }
        const std::size_t count = std::min(upToCount, bytes_.size() - position_);
        Data out(
            bytes_.begin() + static_cast<std::ptrdiff_t>(position_),
            bytes_.begin() + static_cast<std::ptrdiff_t>(position_ + count));
        position_ += count;
        return out;
    }
    Task<std::optional<Data>> readAsync(std::size_t upToCount) override { co_return read(upToCount); }
    std::optional<Data> readToEnd() override { return read(bytes_.size()); }
    Task<std::optional<Data>> readToEndAsync() override { co_return readToEnd(); }
    void write(const Data &contentsOf) override { bytes_.insert(bytes_.end(), contentsOf.begin(), contentsOf.end()); }
    void close() override {}
    void closeWithError(std::exception_ptr) override {}

    bool failReads = false;

protected:
    Data bytes_;
    std::size_t position_ = 0;

private:
    bool claimsSeekable_;
    bool lengthKnown_;
};

// One that really seeks.
class SeekableMemoryStream final : public MemoryStream {
public:
    explicit SeekableMemoryStream(Data bytes) : MemoryStream(std::move(bytes), true) {}
    void seek(std::int64_t toOffset) override {
        if (toOffset < 0 || static_cast<std::size_t>(toOffset) > bytes_.size()) {
            throw StreamError::invalidOffset("offset " + std::to_string(toOffset) + " is outside the stream");
        }
        position_ = static_cast<std::size_t>(toOffset);
    }
};

const Data kHello = {'h', 'e', 'l', 'l', 'o'};

template <typename S> std::shared_ptr<S> readPart(std::shared_ptr<S> stream, std::size_t count) {
    (void)stream->read(count);
    return stream;
}

TEST(ByteStream, IsEmptyByCase) {
    struct Case {
        const char *name;
        ByteStream body;
        bool empty;
    };
    const Case cases[] = {
        {"empty", ByteStream::empty(), true},
        {"default", ByteStream(), true},
        {"data without a buffer", ByteStream::data(std::nullopt), true},
        {"zero-length data", ByteStream::data(Data{}), true},
        {"data", ByteStream::data(kHello), false},
        {"noStream", ByteStream::noStream(), true},
        {"a stream with bytes", ByteStream::stream(std::make_shared<MemoryStream>(kHello)), false},
        {"a stream read to its end", ByteStream::stream(readPart(std::make_shared<MemoryStream>(kHello), 5)), true},
        {"a null stream", ByteStream::stream(nullptr), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.body.isEmpty(), c.empty);
    }
    EXPECT_EQ(ByteStream::stream(nullptr).kind(), ByteStream::Case::noStream);
}

TEST(ByteStream, ReadDataGivesTheWholeBodyOfASeekableStreamAndTheRestOfAnother) {
    EXPECT_EQ(syncWait(ByteStream::empty().readData()), std::nullopt);
    EXPECT_EQ(syncWait(ByteStream::noStream().readData()), std::nullopt);
    EXPECT_EQ(syncWait(ByteStream::data(Data{}).readData()), Data{}); // a zero-length buffer, not nothing
    EXPECT_EQ(syncWait(ByteStream::data(kHello).readData()), kHello);

    auto seekable = readPart(std::make_shared<SeekableMemoryStream>(kHello), 5);
    EXPECT_EQ(syncWait(ByteStream::stream(seekable).readData()), kHello);

    auto plain = readPart(std::make_shared<MemoryStream>(kHello), 2);
    EXPECT_EQ(syncWait(ByteStream::stream(plain).readData()), (Data{'l', 'l', 'o'}));
    EXPECT_EQ(syncWait(ByteStream::stream(plain).readData()), std::nullopt);
}

TEST(ByteStream, ReadDataOutlivesTheBodyItCameFrom) {
    Task<std::optional<Data>> task = [] {
        const ByteStream body = ByteStream::data(kHello);
        return body.readData();
    }();
    EXPECT_EQ(syncWait(std::move(task)), kHello);
}

TEST(ByteStream, ReadDataPassesTheStreamsFailuresOn) {
    auto failing = std::make_shared<SeekableMemoryStream>(kHello);
    failing->failReads = true;
    EXPECT_THROW((void)syncWait(ByteStream::stream(failing).readData()), std::runtime_error);
}

// A stream that says it is seekable but supplies no seek() of its own used to read as its unread rest; the
// default seek now fails, so readData() fails rather than hand over part of the body as the whole.
TEST(ByteStream, AStreamThatOnlyClaimsToSeekFailsReadDataInsteadOfLosingItsStart) {
    auto pretender = readPart(std::make_shared<MemoryStream>(kHello, /*claimsSeekable=*/true), 2);
    try {
        (void)syncWait(ByteStream::stream(pretender).readData());
        FAIL() << "readData() gave a body";
    } catch (const StreamError &error) {
        EXPECT_EQ(error.errorCase(), StreamError::Case::notSupported);
        EXPECT_EQ(error.description(), "Seeking is not supported.");
    }
    EXPECT_EQ(pretender->position(), 2);
}

TEST(Stream, TheDefaultSeekFailsWhateverTheStreamClaims) {
    for (bool claims : {false, true}) {
        SCOPED_TRACE(claims ? "claims to seek" : "does not claim to seek");
        MemoryStream stream(kHello, claims);
        try {
            stream.seek(0);
            FAIL() << "seek(0) succeeded";
        } catch (const StreamError &error) {
            EXPECT_EQ(error.errorCase(), StreamError::Case::notSupported);
            EXPECT_EQ(error.message(), "Seeking is not supported.");
        }
    }
}

TEST(Stream, IsEligibleForChunkedStreamingFromTheThresholdOn) {
    struct Case {
        const char *name;
        std::size_t size;
        bool lengthKnown;
        bool eligible;
    };
    const Case cases[] = {
        {"one byte short", 1'048'575, true, false},
        {"at the threshold", 1'048'576, true, true},
        {"beyond it", 1'048'577, true, true},
        {"length unknown", 1'048'576, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MemoryStream(Data(c.size), false, c.lengthKnown).isEligibleForChunkedStreaming(), c.eligible);
    }
    EXPECT_EQ(CHUNKED_THRESHOLD, 1'048'576);
    EXPECT_EQ(CHUNK_SIZE_BYTES, 65'536);
}

TEST(ByteStream, DebugDescriptionByCase) {
    auto seekable = readPart(std::make_shared<SeekableMemoryStream>(kHello), 2);
    auto failing = std::make_shared<SeekableMemoryStream>(kHello);
    failing->failReads = true;
    auto atFive = readPart(std::make_shared<MemoryStream>(kHello, false, /*lengthKnown=*/false), 5);
    auto known = readPart(std::make_shared<MemoryStream>(kHello), 1);
    auto pretender = readPart(std::make_shared<MemoryStream>(kHello, /*claimsSeekable=*/true), 1);
    struct Case {
        const char *name;
        ByteStream body;
        const char *text;
    };
    const Case cases[] = {
        {"data without a buffer", ByteStream::empty(), "nil (Data)"},
        {"zero-length data", ByteStream::data(Data{}), "0 bytes"},
        {"data", ByteStream::data(kHello), "5 bytes"},
        {"a seekable stream: what is past its position", ByteStream::stream(seekable), "3 bytes"},
        {"a seekable stream that fails to read", ByteStream::stream(failing), "Stream not readable"},
        {"non-seekable, length unknown", ByteStream::stream(atFive), "Stream (non-seekable, Position: 5, Length: -1)"},
        {"non-seekable, length known", ByteStream::stream(known), "Stream (non-seekable, Position: 1, Length: 5)"},
        // Claims to seek but cannot: told as a stream that cannot, and not read.
        {"claims to seek", ByteStream::stream(pretender), "Stream (non-seekable, Position: 1, Length: 5)"},
        {"noStream", ByteStream::noStream(), "nil"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.body.debugDescription(), c.text);
    }
    EXPECT_EQ(seekable->position(), 2); // the position is kept
    EXPECT_EQ(seekable->read(10), (Data{'l', 'l', 'o'}));
    EXPECT_EQ(pretender->position(), 1); // nothing taken from it
}

TEST(ByteStreamError, TellsEachCase) {
    EXPECT_EQ(ByteStreamError::invalidStreamTypeForChunkedBody("not a stream").description(), "not a stream");
    EXPECT_EQ(ByteStreamError::streamNotSeeakble().errorCase(), ByteStreamError::Case::streamNotSeeakble);
    EXPECT_EQ(ByteStreamError::streamNotSeeakble().description(), "The stream is not seekable.");
    EXPECT_EQ(ByteStreamError::streamClosedOrEmpty().description(), "The stream is closed or empty.");
    const platform::core::Error &base = ByteStreamError::streamDoesNotConformToChunkedStream("no chunks");
    EXPECT_STREQ(base.what(), "no chunks");
}

} // namespace
