// The tree-hash middleware against Python's hashlib at 1 MiB, 1 MiB + 1, 3 MiB + 1 and five leaves, through the
// orchestrator so that the signer sees both values, and by the calling thread alone while every worker of the pool is
// held; seekable streams put back, others replaced by their bytes.
#include "support/ScriptedOperation.h"

#include "sdkruntime/Sha256TreeHashMiddleware.h"

#include "clientruntime/BufferedStream.h"
#include "clientruntime/FileStream.h"

#include "platform/async/ThreadPool.h"
#include "platform/foundation/FileHandle.h"
#include "platform/testing/Python.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

namespace sdkruntime::treehashtest {
namespace {

using clientruntime::ByteStream;
using clientruntime::Data;
using testsupport::OperationInput;
using testsupport::OperationOutput;
using testsupport::ScriptedOperation;

// The size of one leaf of the tree, the same 1048576 at which the Python script below cuts its
// data. The sizes in the tests are set around it: kMiB is one full leaf, while kMiB + 1 adds a
// second leaf of a single byte.
constexpr std::size_t kMiB = 1'048'576;

// Test bytes that depend only on their index, by the same formula as pattern() in the Python
// script; the two must change together or every hash differs. Only bits 13 to 20 of the product
// are kept, so a product cut to 32 bits would give the same byte. For i = 1, 2654435761 >> 13 is
// 324027, whose low byte is 187, so pattern(2) is {0, 187}.
Data pattern(std::size_t size) {
    Data data(size);
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<std::uint8_t>((i * 2654435761U) >> 13);
    }
    return data;
}

// Python's answer for each size: the linear hash and the tree root, one line each size.
std::vector<std::pair<std::string, std::string>> pythonHashes(const std::vector<std::size_t> &sizes) {
    // The script reads the sizes from the file named by its first argument, parted by blanks: {1,
    // 1048576} is written as "1 1048576 ", and split() drops the blank at the end.
    std::string input;
    for (std::size_t size : sizes) {
        input += std::to_string(size) + " ";
    }
    // The script pairs neighbouring digests level by level as raw bytes, and passes an unpaired
    // last digest up without hashing it again. Hexadecimal is made only for printing.
    const ::testsupport::PythonResult result = ::testsupport::runPython(
        "import hashlib, sys\n"
        "def pattern(n):\n"
        "    return bytes(((i * 2654435761) >> 13) & 0xFF for i in range(n))\n"
        "def root(level):\n"
        "    while len(level) > 1:\n"
        "        level = [hashlib.sha256(level[i] + level[i + 1]).digest() if i + 1 < len(level) else level[i]\n"
        "                 for i in range(0, len(level), 2)]\n"
        "    return level[0]\n"
        "for n in map(int, open(sys.argv[1]).read().split()):\n"
        "    data = pattern(n)\n"
        "    leaves = [hashlib.sha256(data[i:i + 1048576]).digest() for i in range(0, n, 1048576)]\n"
        "    print(hashlib.sha256(data).hexdigest(), root(leaves).hex())\n",
        input);
    // An ASSERT cannot be used in a function that returns a value. After a failed run the list
    // comes back short, so callers check its length or use at() before they read from it.
    EXPECT_EQ(result.status, 0);
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream lines(result.out);
    for (std::string linear, tree; lines >> linear >> tree;) {
        out.emplace_back(linear, tree);
    }
    return out;
}

// The request as it stood when the signer was called. A header or context value that was not set
// stays nullopt, which is how the tests tell "not hashed" from a wrong hash.
struct Seen {
    std::optional<std::string> treeHeader;
    std::optional<std::string> contentHash;
    std::size_t bodySize = 0;
    bool bodyIsData = false;
};

// The operation with the middleware; what the signer saw.
Seen sendThrough(ByteStream body) {
    ScriptedOperation operation;
    operation.script = {[](const clientruntime::HTTPRequest &) {
        return testsupport::scriptedResponse(200, ByteStream::data(Data{}));
    }};
    // The signer fills this through a reference, so it has to live until run() is over.
    Seen seen;
    testsupport::OperationBuilder builder = operation.builder();
    builder.applySigner(
        [&seen](
            std::shared_ptr<clientruntime::HTTPRequest> request,
            std::optional<clientruntime::SelectedAuthScheme>,
            std::shared_ptr<clientruntime::Context> attributes)
            -> platform::async::Task<std::shared_ptr<clientruntime::HTTPRequest>> {
            // Reading here, and not from the finished request, shows that both values are in place
            // before signing: the tree hash as a header, the linear hash in the context.
            seen.treeHeader = request->headers().value("X-Kexo-Sha256-Tree-Hash");
            seen.contentHash = attributes->get(contentSha256Key);
            const ByteStream sent = request->body();
            seen.bodyIsData = sent.kind() == ByteStream::Case::data;
            // A body without bytes in memory counts as 0, the same as empty bytes; bodyIsData
            // tells the two apart.
            seen.bodySize = sent.data() ? sent.data()->size() : 0;
            co_return request;
        });
    builder.interceptors().add(Sha256TreeHashMiddleware<OperationInput, OperationOutput>());
    OperationInput input;
    input.body = std::move(body);
    (void)ScriptedOperation::run(builder, input);
    return seen;
}

// The sizes make 1, 1, 2, 4 and 5 leaves. With 4 MiB + 1 the fifth leaf is one byte long and goes
// up unpaired through two levels before it is hashed with the rest.
TEST(Sha256TreeHash, MatchesHashlibAtThePieceBoundaries) {
    const std::vector<std::size_t> sizes = {1, kMiB, kMiB + 1, 3 * kMiB + 1, 4 * kMiB + 1};
    const auto want = pythonHashes(sizes);
    ASSERT_EQ(want.size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(sizes[i]);
        const Data data = pattern(sizes[i]);
        const Seen seen = sendThrough(ByteStream::stream(std::make_shared<clientruntime::BufferedStream>(data, true)));
        EXPECT_EQ(seen.contentHash, want[i].first);
        EXPECT_EQ(seen.treeHeader, want[i].second);
        EXPECT_TRUE(seen.bodyIsData) << "a stream that cannot seek is sent as its bytes";
        EXPECT_EQ(seen.bodySize, sizes[i]);
        // Checks the reference values themselves, for the sizes 1 and 1 MiB: with a single leaf
        // the script's pairing loop never runs.
        if (sizes[i] <= kMiB) {
            EXPECT_EQ(want[i].first, want[i].second) << "one leaf: the tree hash is the linear hash";
        }
    }
}

// Calls computeHashes directly while the pool is blocked. An implementation that waited for a pool
// thread would hang here, since the workers are let go only after it returns.
TEST(Sha256TreeHash, TheCallingThreadHashesEveryPieceWhenNoWorkerIsFree) {
    const std::size_t size = 3 * kMiB + 1;
    const auto want = pythonHashes({size});
    ASSERT_EQ(want.size(), 1U);
    // Every worker of the shared pool held until the hashes are back: the pieces offered to the pool start only after
    // the call, find nothing left to claim, and leave the bytes (gone by then) alone.
    struct Hold {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        std::size_t running = 0;
    };
    // Shared with each posted task, because a worker may still be waking up and using the mutex
    // after the test has returned.
    auto hold = std::make_shared<Hold>();
    platform::async::ThreadPool &pool = platform::async::ThreadPool::shared();
    for (std::size_t i = 0; i < pool.threadCount(); ++i) {
        pool.post([hold] {
            std::unique_lock lock(hold->mutex);
            ++hold->running;
            hold->changed.notify_all();
            // Waiting gives up the mutex, so the next task can enter and be counted while this one
            // keeps its worker occupied.
            hold->changed.wait(lock, [&] { return hold->released; });
        });
    }
    {
        std::unique_lock lock(hold->mutex);
        // There are as many tasks as threads and each one blocks, so once all are counted no
        // worker is left. Without this wait the hashing could still find a free one.
        hold->changed.wait(lock, [&] { return hold->running == pool.threadCount(); });
    }
    // Declared outside the next block so that the hashes outlive the bytes they were made from.
    std::pair<std::optional<std::string>, std::optional<std::string>> got;
    {
        const Data data = pattern(size);
        got = computeHashes(data);
    }
    {
        // The flag is changed under the mutex, so a worker between testing it and going to sleep
        // cannot miss the change.
        std::lock_guard lock(hold->mutex);
        hold->released = true;
    }
    hold->changed.notify_all();
    EXPECT_EQ(got.first, want[0].first);
    EXPECT_EQ(got.second, want[0].second);
}

TEST(Sha256TreeHash, TheTreeCarriesAnOddLeafUp) {
    // Five leaves: levels of 5, 3, 2 and 1, the fifth carried up twice.
    std::vector<std::vector<std::uint8_t>> leaves;
    // Each leaf is 32 bytes of its own index, so a tree that joined them in another order would
    // have another root.
    for (std::uint8_t i = 0; i < 5; ++i) {
        leaves.push_back(std::vector<std::uint8_t>(32, i));
    }
    // The expected tree written out by hand: l[4] enters only in the outermost hash. print() ends
    // its line, hence the "\n" added to the computed root.
    const ::testsupport::PythonResult want =
        ::testsupport::runPython("import hashlib\n"
                                 "h = lambda a, b: hashlib.sha256(a + b).digest()\n"
                                 "l = [bytes([i]) * 32 for i in range(5)]\n"
                                 "print(h(h(h(l[0], l[1]), h(l[2], l[3])), l[4]).hex())\n");
    EXPECT_EQ(computeTreeHash(leaves).value_or("") + "\n", want.out);
    // No leaves give no root, not the hash of empty input.
    EXPECT_EQ(computeTreeHash({}), std::nullopt);
    EXPECT_EQ(
        computeTreeHash({leaves[3]}),
        "03030303030303030303030303030303"
        "03030303030303030303030303030303")
        << "one hash is the root";
}

TEST(Sha256TreeHash, ASeekableStreamIsPutBackAndOtherBodiesAreLeftAlone) {
    const ::testsupport::TempFolder folder;
    const Data data = pattern(kMiB + 1);
    const auto path = folder.path() / "body";
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the file is opened for reading.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data.data()), data.size());
    auto file = std::make_shared<clientruntime::FileStream>(
        std::make_shared<platform::foundation::FileHandle>(platform::foundation::FileHandle::forReadingAtPath(path)));
    clientruntime::HTTPRequestBuilder builder;
    builder.withBody(ByteStream::stream(file));
    // Only lends its context to addTreeHash; no operation is run on it.
    ScriptedOperation holder;
    platform::async::syncWait(addTreeHash(builder, *holder.attributes));
    // Hashing reads the stream to its end. Left there, a later read of the body would find nothing
    // to send.
    EXPECT_EQ(file->position(), 0) << "back where it stood";
    EXPECT_EQ(builder.body().stream(), file) << "still the body";
    EXPECT_EQ(builder.headers().value("X-Kexo-Sha256-Tree-Hash"), pythonHashes({kMiB + 1}).at(0).second);

    const Seen bytes = sendThrough(ByteStream::data(data));
    EXPECT_EQ(bytes.treeHeader, std::nullopt) << "bytes are not hashed";
    EXPECT_EQ(bytes.contentHash, std::nullopt);
    const Seen empty = sendThrough(ByteStream::stream(std::make_shared<clientruntime::BufferedStream>(Data{}, true)));
    EXPECT_EQ(empty.treeHeader, std::nullopt) << "nor an empty stream";
    EXPECT_EQ(empty.contentHash, std::nullopt);
    const Seen none = sendThrough(ByteStream::noStream());
    EXPECT_EQ(none.treeHeader, std::nullopt);
}

} // namespace
} // namespace sdkruntime::treehashtest
