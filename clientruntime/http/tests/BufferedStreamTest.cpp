/*
 * Checks a byte buffer that is written at one end and read at the other, through blocking,
 * asynchronous and concurrent reads. Most asynchronous reads go through started, which hands back
 * a future; isWaiting polls that future and await runs the main context until it is ready. Because
 * a started read is already queued when the test goes on, the order of readers is settled before
 * the write or close that serves them. The last test instead runs its readers on a thread pool,
 * and a shared state collects what each received for checking once all have ended.
 */
#include "clientruntime/BufferedStream.h"

#include "clientruntime/ByteStream.h"
#include "clientruntime/StreamError.h"

#include "platform/async/Spawn.h"
#include "platform/async/SyncWait.h"
#include "platform/async/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <cstring>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace clientruntime;
using platform::async::Task;
using namespace std::chrono_literals;

constexpr auto kBound = 30s; // every wait of these tests ends by then

Data bytes(std::string_view text) {
    return Data(text.begin(), text.end());
}

// A coroutine that starts at once on the calling thread and frees itself at its end.
struct Eager {
    struct promise_type {
        Eager get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() const noexcept { return {}; }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept { std::terminate(); }
    };
};

// Both outcomes go into the promise, so no exception reaches unhandled_exception, which would
// terminate. The parameters are taken by value because the coroutine may still be suspended after
// its caller has returned.
Eager drive(Task<std::optional<Data>> read, std::shared_ptr<std::promise<std::optional<Data>>> result) {
    try {
        result->set_value(co_await std::move(read));
    } catch (...) {
        result->set_exception(std::current_exception());
    }
}

// Starts |read| on this thread: when this returns, the read has either finished or is queued on the stream.
std::future<std::optional<Data>> started(Task<std::optional<Data>> read) {
    auto result = std::make_shared<std::promise<std::optional<Data>>>();
    // Taken before the call below, which moves result away.
    std::future<std::optional<Data>> future = result->get_future();
    drive(std::move(read), std::move(result));
    return future;
}

bool isWaiting(const std::future<std::optional<Data>> &future) {
    // A wait of zero only polls: timeout means that neither a value nor an exception has been
    // stored yet.
    return future.wait_for(0s) == std::future_status::timeout;
}

// Waits for |future| with the main context running: a read started on the main thread resumes there.
std::optional<Data> await(std::future<std::optional<Data>> &future) {
    // The nullopt returned on a time-out looks the same as the end of a stream, so the recorded
    // failure is what tells them apart.
    if (!platform::async::runMainUntil([&] { return !isWaiting(future); }, kBound)) {
        ADD_FAILURE() << "a read did not end";
        return std::nullopt;
    }
    // Rethrows the exception a failed read stored, which the error tests rely on. It also uses up
    // the future, so each one can be awaited only once.
    return future.get();
}

TEST(BufferedStream, MadeWithDataAndClosed) {
    BufferedStream stream(bytes("hello"), true);
    EXPECT_EQ(stream.length(), 5);
    EXPECT_TRUE(stream.isClosed());
    EXPECT_FALSE(stream.isSeekable());
    EXPECT_EQ(stream.read(3), bytes("hel"));
    // The position counts the bytes read, so 3 of 5 are gone and 2 are still buffered.
    EXPECT_EQ(stream.position(), 3);
    EXPECT_EQ(stream.bufferCount(), 2u);
    EXPECT_EQ(stream.read(100), bytes("lo")) << "a larger count takes what there is";
    EXPECT_TRUE(stream.isEmpty());
    EXPECT_EQ(stream.read(1), std::nullopt) << "the end";
    EXPECT_EQ(stream.readToEnd(), std::nullopt);
    EXPECT_EQ(platform::async::syncWait(stream.readAsync(1)), std::nullopt);

    // Closed without any data, the stream has the known length 0 and is at its end from the start.
    BufferedStream empty(std::nullopt, true);
    EXPECT_EQ(empty.length(), 0);
    EXPECT_EQ(empty.read(1), std::nullopt);
}

TEST(BufferedStream, OpenStreams) {
    BufferedStream stream;
    // The length is unknown while more may be written; it becomes a number at the close.
    EXPECT_EQ(stream.length(), std::nullopt);
    EXPECT_EQ(stream.read(4), Data()) << "empty bytes, not the end";
    stream.write(bytes("abc"));
    stream.write(Data());
    stream.write(bytes("def"));
    EXPECT_EQ(stream.position(), 0);
    EXPECT_EQ(stream.read(2), bytes("ab"));
    EXPECT_EQ(stream.read(3), bytes("cde")) << "across the pieces written";
    EXPECT_EQ(stream.position(), 5);
    // Six bytes were written and five read, which leaves the "f".
    EXPECT_EQ(stream.bufferCount(), 1u);
    EXPECT_EQ(stream.read(0), Data());
    stream.close();
    EXPECT_EQ(stream.length(), 6) << "every byte ever written";
    stream.write(bytes("g")); // still appended after the close
    EXPECT_EQ(stream.readToEnd(), bytes("fg"));
    // The length was fixed at the close, so the late "g" is not in it: the position below reaches
    // 7 while the length stays 6.
    EXPECT_EQ(stream.length(), 6);

    try {
        stream.seek(0);
        FAIL() << "a buffered stream seeked";
    } catch (const StreamError &error) {
        EXPECT_EQ(error.errorCase(), StreamError::Case::notSupported);
        EXPECT_EQ(error.message(), "Seeking is not supported.");
    }
    EXPECT_EQ(stream.position(), 7);
}

// A reserved piece is written into after parts of it were read, and past its room: every byte comes out once, in
// order. Writes are positive counts, reads negative ones; the rest is read to the end after the close.
TEST(BufferedStream, ReservedRoomKeepsEveryByteInOrder) {
    struct Case {
        const char *name;
        std::size_t reserved;
        std::vector<int> steps;
    };
    const Case kCases[] = {
        {"a body written in the pieces of its declared length", 16384, {8000, 8000, 384}},
        {"more than reserved", 10000, {6000, 6000, 6000}},
        {"reads between the writes into the room", 12000, {5000, -3000, 5000, -4000, 2000}},
        {"the room read empty, then written again", 9000, {4500, -4500, 4500}},
        {"a reservation smaller than the first write", 100, {5000, 5000}},
        {"small writes joined as without one", 8192, {10, 20, 4096, 30}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        BufferedStream stream;
        stream.reserve(c.reserved);
        Data written;
        std::size_t readCount = 0;
        for (int step : c.steps) {
            if (step > 0) {
                Data piece(static_cast<std::size_t>(step));
                for (std::uint8_t &byte : piece) {
                    // The value depends on the byte's place in the whole stream, so a lost,
                    // repeated or moved run shows up in the comparison. Position 5000, for
                    // example, holds 5000 % 251 = 231.
                    byte = static_cast<std::uint8_t>(written.size() % 251);
                    written.push_back(byte);
                }
                stream.write(std::span<const std::uint8_t>(piece));
            } else {
                const auto count = static_cast<std::size_t>(-step);
                // The bytes expected next start where the previous read stopped. In the third case
                // the first read wants positions 0 to 2999 and the second 3000 to 6999.
                const Data want(
                    written.begin() + static_cast<std::ptrdiff_t>(readCount),
                    written.begin() + static_cast<std::ptrdiff_t>(readCount + count));
                EXPECT_EQ(stream.read(count), want);
                readCount += count;
            }
        }
        // In the third case 12,000 bytes written less 7,000 read leaves 5,000.
        EXPECT_EQ(stream.bufferCount(), written.size() - readCount);
        stream.close();
        // Each case must leave something unread here: a closed stream with nothing left gives
        // nullopt, which does not equal an empty Data.
        EXPECT_EQ(
            platform::async::syncWait(stream.readToEndAsync()),
            Data(written.begin() + static_cast<std::ptrdiff_t>(readCount), written.end()));
        EXPECT_EQ(stream.length(), static_cast<std::int64_t>(written.size()));
    }
}

TEST(BufferedStream, AsyncReadsWaitAndAreServedInOrder) {
    BufferedStream stream;
    auto first = started(stream.readAsync(3));
    auto second = started(stream.readAsync(10));
    EXPECT_TRUE(isWaiting(first));
    EXPECT_TRUE(isWaiting(second));
    // A waiting read ends with what is there rather than holding out for its full count. The five
    // bytes give 3 to the first read and the other 2 to the second, although it asked for 10.
    stream.write(bytes("12345"));
    EXPECT_EQ(await(first), bytes("123")) << "the first asked gets the first bytes, up to its count";
    EXPECT_EQ(await(second), bytes("45"));

    auto third = started(stream.readAsync(5));
    stream.write(bytes("abcde"));
    EXPECT_EQ(await(third), bytes("abcde"));
    stream.close();
    auto atTheEnd = started(stream.readAsync(5));
    EXPECT_EQ(await(atTheEnd), std::nullopt);
}

TEST(BufferedStream, ReadToEndAsyncWaitsForTheClose) {
    BufferedStream stream;
    auto whole = started(stream.readToEndAsync());
    stream.write(bytes("ab"));
    stream.write(bytes("cd"));
    EXPECT_TRUE(isWaiting(whole)) << "still open";
    // This blocking read is served although an asynchronous one is waiting, so the "a" is missing
    // from what the waiting read gets at the close.
    EXPECT_EQ(stream.read(1), bytes("a")) << "a read beside it takes what is buffered";
    stream.close();
    EXPECT_EQ(await(whole), bytes("bcd"));

    BufferedStream nothing;
    auto none = started(nothing.readToEndAsync());
    // With nothing ever written, the close ends the pending read with nullopt rather than with
    // empty bytes.
    nothing.close();
    EXPECT_EQ(await(none), std::nullopt);
}

// Unlike the blocking read(0), which returns empty bytes at once, a queued read of zero bytes is
// not satisfied by a write. It stays at the head of the queue, so the four bytes remain buffered
// even though the read behind it could take them. The close ends it with nullopt and then lets the
// second read have the data.
TEST(BufferedStream, AReadOfNoBytesWaitsForTheEndAndHoldsUpTheOthers) {
    BufferedStream stream;
    auto zero = started(stream.readAsync(0));
    auto behind = started(stream.readAsync(4));
    stream.write(bytes("data"));
    EXPECT_TRUE(isWaiting(zero));
    EXPECT_TRUE(isWaiting(behind)) << "served strictly in order";
    EXPECT_EQ(stream.bufferCount(), 4u);
    stream.close();
    EXPECT_EQ(await(zero), std::nullopt);
    EXPECT_EQ(await(behind), bytes("data"));
}

TEST(BufferedStream, AnErrorIsReportedOnceBeforeTheRest) {
    struct Failure : std::runtime_error {
        Failure() : std::runtime_error("transfer failed") {}
    };
    {
        BufferedStream stream(bytes("0123456789"));
        stream.closeWithError(std::make_exception_ptr(Failure()));
        EXPECT_EQ(stream.length(), 10);
        // The read that reports the error takes no bytes, so the next one still gets all ten and
        // only then comes the end.
        EXPECT_THROW((void)stream.read(4), Failure);
        EXPECT_EQ(stream.read(100), bytes("0123456789"));
        EXPECT_EQ(stream.read(1), std::nullopt);
    }
    {
        BufferedStream stream(bytes("0123456789"));
        auto waiting = started(stream.readToEndAsync());
        stream.closeWithError(std::make_exception_ptr(Failure()));
        // The read that was already waiting receives the error, which uses it up; the later reads
        // see just the data and the end.
        EXPECT_THROW((void)await(waiting), Failure);
        EXPECT_EQ(platform::async::syncWait(stream.readToEndAsync()), bytes("0123456789"));
        EXPECT_EQ(platform::async::syncWait(stream.readAsync(1)), std::nullopt);
    }
    {
        BufferedStream stream;
        stream.write(bytes("x"));
        stream.closeWithError(std::make_exception_ptr(Failure()));
        EXPECT_THROW((void)stream.readToEnd(), Failure);
        EXPECT_EQ(stream.readToEnd(), bytes("x"));
    }
    {
        // Only the first close counts.
        BufferedStream stream(bytes("ab"));
        stream.close();
        stream.closeWithError(std::make_exception_ptr(Failure()));
        stream.close();
        EXPECT_EQ(stream.length(), 2);
        EXPECT_EQ(stream.read(5), bytes("ab"));
        BufferedStream failed;
        failed.closeWithError(std::make_exception_ptr(Failure()));
        // The first error is kept: the read below throws Failure, not this logic_error.
        failed.closeWithError(std::make_exception_ptr(std::logic_error("second")));
        failed.close();
        EXPECT_THROW((void)failed.read(1), Failure);
        EXPECT_EQ(failed.read(1), std::nullopt);
    }
}

TEST(BufferedStream, ReadersStillWaitingAtTheEndReceiveTheEnd) {
    auto stream = std::make_unique<BufferedStream>();
    auto first = started(stream->readAsync(4));
    auto second = started(stream->readToEndAsync());
    // Destroying the stream has to complete the queued reads, as otherwise their futures would
    // never become ready.
    stream.reset();
    EXPECT_EQ(await(first), std::nullopt);
    EXPECT_EQ(await(second), std::nullopt);
}

TEST(BufferedStream, ReadToEndOnAnotherThreadReturnsAfterTheClose) {
    auto stream = std::make_shared<BufferedStream>();
    // The lambda holds its own shared_ptr, so the stream lives as long as the blocked read needs
    // it.
    auto whole = std::async(std::launch::async, [stream] { return stream->readToEnd(); });
    for (int i = 0; i < 100; ++i) {
        stream->write(bytes(std::to_string(i % 10)));
    }
    // This holds however late the other thread starts, because the stream is not closed until the
    // next line.
    EXPECT_EQ(whole.wait_for(0s), std::future_status::timeout) << "returned while the stream was open";
    stream->close();
    ASSERT_EQ(whole.wait_for(kBound), std::future_status::ready);
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        expected += std::to_string(i % 10);
    }
    EXPECT_EQ(whole.get(), bytes(expected));
}

TEST(BufferedStream, AByteStreamReadsItWhole) {
    auto stream = std::make_shared<BufferedStream>();
    const ByteStream body = ByteStream::stream(stream);
    // Started before anything is written, so readData has to wait for the close to return the
    // whole body.
    auto whole = started(body.readData());
    stream->write(bytes("body"));
    stream->close();
    EXPECT_EQ(await(whole), bytes("body"));
}

// What the readers of the test below share; each holds it, so it outlives the last of them.
struct ReadersState {
    struct Piece {
        std::uint32_t firstWord;
        std::uint32_t words;
    };
    std::shared_ptr<BufferedStream> stream = std::make_shared<BufferedStream>();
    std::mutex lock;
    // One list per reader, in the order it received its pieces. It is guarded by lock and must be
    // sized before the readers start, since they index it without growing it.
    std::vector<std::vector<Piece>> pieces;
    // Must be set to the number of readers before the first is spawned; the reader that takes it
    // from 1 to 0 fulfils allDone, which may happen only once.
    std::atomic<int> running{0};
    std::promise<void> allDone;
};

Task<void> readPieces(std::shared_ptr<ReadersState> state, std::size_t index, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> count(1, 4096);
    for (;;) {
        // Asks for 1 to 4096 words, which is 4 to 16,384 bytes. As writes are whole words too,
        // even a read that gets less than it asked for ends on a word boundary.
        std::optional<Data> piece = co_await state->stream->readAsync(count(random) * 4);
        if (!piece) {
            break;
        }
        EXPECT_FALSE(piece->empty());
        EXPECT_EQ(piece->size() % 4, 0u);
        std::uint32_t first = 0;
        std::memcpy(&first, piece->data(), 4);
        for (std::size_t w = 1; w < piece->size() / 4; ++w) {
            std::uint32_t word = 0;
            std::memcpy(&word, piece->data() + w * 4, 4);
            // Each word holds its own index in the stream, so a piece that starts with word 100
            // must go on with 101, 102 and so on.
            if (word != first + w) {
                ADD_FAILURE() << "a piece is not whole at word " << first + w;
                break;
            }
        }
        // Taken after the await and released at the end of the pass, so the mutex is never held
        // while the coroutine is suspended.
        std::lock_guard guard(state->lock);
        state->pieces[index].push_back({first, static_cast<std::uint32_t>(piece->size() / 4)});
    }
    if (state->running.fetch_sub(1) == 1) {
        state->allDone.set_value();
    }
}

// One writer thread with pieces of random sizes and four readers asking for random counts: every byte arrives
// once, in the stream's order. Pieces and counts are whole 32-bit words, so the first word of each piece names its
// place in the stream.
TEST(BufferedStreamConcurrency, ReadersReceiveEveryByteInOrder) {
    constexpr std::uint32_t kWords = 1 << 18; // 1 MiB
    constexpr std::size_t kReaders = 4;
    auto state = std::make_shared<ReadersState>();
    state->pieces.resize(kReaders);
    state->running = kReaders;
    std::future<void> allDone = state->allDone.get_future();
    for (std::size_t i = 0; i < kReaders; ++i) {
        // Each reader has its own fixed seed, 7 to 10, so they ask for different sequences of
        // counts that repeat from run to run, while the interleaving of the threads still varies.
        platform::async::spawn(
            platform::async::ThreadPool::shared(), readPieces(state, i, static_cast<std::uint32_t>(i + 7)));
    }
    std::thread writer([stream = state->stream] {
        std::mt19937 random(65);
        std::uniform_int_distribution<std::uint32_t> size(1, 8192);
        std::uint32_t next = 0;
        while (next < kWords) {
            // Cuts the last piece so that the total is exactly kWords, 262,144: with next at
            // 262,000, at most 144 words are written.
            const std::uint32_t words = std::min(size(random), kWords - next);
            Data piece(std::size_t{words} * 4);
            for (std::uint32_t w = 0; w < words; ++w) {
                const std::uint32_t word = next + w;
                std::memcpy(piece.data() + std::size_t{w} * 4, &word, 4);
            }
            stream->write(piece);
            next += words;
        }
        // The readers leave their loops only on nullopt, so without this close allDone would never
        // be fulfilled.
        stream->close();
    });
    writer.join();
    ASSERT_EQ(allDone.wait_for(kBound), std::future_status::ready) << "a reader never ended";

    std::lock_guard guard(state->lock);
    std::vector<ReadersState::Piece> all;
    for (const auto &own : state->pieces) {
        for (std::size_t i = 1; i < own.size(); ++i) {
            EXPECT_LT(own[i - 1].firstWord, own[i].firstWord) << "a reader's pieces out of order";
        }
        all.insert(all.end(), own.begin(), own.end());
    }
    // Neighbouring pieces may have gone to different readers, so the stream's order is restored by
    // first word before looking for gaps.
    std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.firstWord < b.firstWord; });
    std::uint32_t expected = 0;
    for (const ReadersState::Piece &piece : all) {
        // Each piece must start where the one before it ended: after words 0 to 99 the next starts
        // at 100, where a lower number is an overlap and a higher one a gap.
        ASSERT_EQ(piece.firstWord, expected) << "a gap or an overlap";
        expected += piece.words;
    }
    // Catches a missing tail, which the loop cannot see because no later piece would reveal it.
    EXPECT_EQ(expected, kWords);
    EXPECT_EQ(state->stream->position(), std::int64_t{kWords} * 4);
}

} // namespace
