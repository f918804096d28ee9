// The validating response stream: every read feeds the checksum, the read that reaches the end of a body of known
// length compares it, and a mismatch fails that read with the expected text first and the computed one second.
#include "clientruntime/ValidatingBufferedStream.h"
#include "clientruntime/ChecksumMismatchException.h"
#include "clientruntime/StreamError.h"

#include "runtimekit/Checksums.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

namespace clientruntime::validatingtest {
namespace {

using platform::async::syncWait;

// Eleven bytes, a length that neither 3 nor 4 divides, so the looped reads below also have to cope
// with a short last piece: 11 = 3 + 3 + 3 + 2 and 4 + 4 + 3.
const Data kBody = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};

std::string crc32Of(const Data &data) {
    return HashResult::integer(runtimekit::computeCRC32(data)).toBase64String();
}

// With |closed| false the same bytes sit in a stream whose length is not known, which turns the
// comparison off.
std::shared_ptr<ValidatingBufferedStream> validating(std::string expected, bool closed = true) {
    return std::make_shared<ValidatingBufferedStream>(
        std::make_shared<BufferedStream>(kBody, closed), std::move(expected), ChecksumAlgorithm::crc32);
}

enum class Reads { toEndAsync, toEnd, asyncLoop, syncLoop, partlyThenToEnd };

// All the bytes through the reads of |how|; throws what a read throws.
Data readAll(ValidatingBufferedStream &stream, Reads how) {
    Data all;
    auto add = [&](const std::optional<Data> &piece) {
        if (piece) {
            all.insert(all.end(), piece->begin(), piece->end());
        }
        // False for no piece and for an empty one alike: either ends the loops below, which would
        // spin on an empty piece otherwise.
        return piece.has_value() && !piece->empty();
    };
    switch (how) {
        case Reads::toEndAsync:
            add(syncWait(stream.readToEndAsync()));
            break;
        case Reads::toEnd:
            add(stream.readToEnd());
            break;
        case Reads::asyncLoop:
            while (add(syncWait(stream.readAsync(3)))) {
            }
            break;
        case Reads::syncLoop:
            while (add(stream.read(4))) {
            }
            break;
        // Five bytes by a blocking read, the other six by an async one: the checksum has to carry
        // over from one call to the next.
        case Reads::partlyThenToEnd:
            add(stream.read(5));
            add(syncWait(stream.readToEndAsync()));
            break;
    }
    return all;
}

TEST(ValidatingBufferedStream, EveryKindOfReadIsChecked) {
    const std::string right = crc32Of(kBody);
    // Base64 tells upper from lower case, so flipping each letter gives an expected text that must
    // not match. Digits and signs stay as they are; a text without letters would come out
    // unchanged.
    std::string wrongCase = right;
    for (char &c : wrongCase) {
        c = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
    }
    for (Reads how : {Reads::toEndAsync, Reads::toEnd, Reads::asyncLoop, Reads::syncLoop, Reads::partlyThenToEnd}) {
        SCOPED_TRACE(static_cast<int>(how));
        EXPECT_EQ(readAll(*validating(right), how), kBody);
        // A new stream, since the one above has been read to its end; declared outside the try so
        // that its position can still be checked after the throw.
        std::shared_ptr<ValidatingBufferedStream> stream = validating(wrongCase);
        try {
            (void)readAll(*stream, how);
            FAIL() << "a mismatch passed";
        } catch (const ChecksumMismatchException &error) {
            EXPECT_EQ(error.text(), "Checksum mismatch. Expected " + wrongCase + " but was " + right);
        }
        EXPECT_EQ(stream->position(), static_cast<std::int64_t>(kBody.size())) << "at the end of the body";
    }
}

TEST(ValidatingBufferedStream, SkipsWhatCannotBeCompared) {
    auto empty = std::make_shared<ValidatingBufferedStream>(
        std::make_shared<BufferedStream>(std::nullopt, true), "wrong", ChecksumAlgorithm::crc32);
    EXPECT_EQ(syncWait(empty->readToEndAsync()), std::nullopt) << "an empty closed body compares nothing";

    std::shared_ptr<ValidatingBufferedStream> open = validating("wrong", false);
    EXPECT_EQ(open->length(), std::nullopt);
    // Asking for 100 returns the 11 bytes there are, and the expected text "wrong" raises nothing.
    EXPECT_EQ(open->read(100), kBody) << "a body of unknown length is not compared";

    EXPECT_FALSE(open->isSeekable());
    EXPECT_THROW(open->seek(0), StreamError);
}

} // namespace
} // namespace clientruntime::validatingtest
