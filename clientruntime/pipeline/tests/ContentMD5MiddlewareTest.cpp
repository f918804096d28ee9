#include "clientruntime/ContentMD5Middleware.h"

#include "clientruntime/BufferedStream.h"
#include "clientruntime/FileStream.h"

#include "support/StepsFixture.h"

#include "platform/foundation/FileHandle.h"
#include "platform/testing/Python.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace clientruntime;
using namespace pipelinetest;
using platform::logging::Level;

// Bytes i % 251: the same pattern the Python oracle makes.
Data pattern(std::size_t size) {
    Data bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i % 251);
    }
    return bytes;
}

const std::vector<std::size_t> kSizes = {0, 65'535, 65'536, 65'537, 5 * 1024 * 1024};

// Python's base64 of hashlib.md5 of each size's pattern (and of the pattern from offset 10 for the last size).
std::vector<std::string> pythonDigests() {
    std::string sizes;
    for (std::size_t size : kSizes) {
        sizes += std::to_string(size) + "\n";
    }
    const auto python = testsupport::runPython(
        "import base64, hashlib, sys\n"
        "block = bytes(range(251))\n"
        "def data(n): return (block * (n // 251 + 1))[:n]\n"
        "sizes = [int(s) for s in open(sys.argv[1]).read().split()]\n"
        "for n in sizes: print(base64.b64encode(hashlib.md5(data(n)).digest()).decode())\n"
        "print(base64.b64encode(hashlib.md5(data(sizes[-1])[10:]).digest()).decode())\n",
        sizes);
    EXPECT_EQ(python.status, 0);
    std::vector<std::string> digests;
    std::istringstream lines(python.out);
    for (std::string line; std::getline(lines, line);) {
        digests.push_back(line);
    }
    return digests;
}

struct Call {
    Operation op;
    RecordingLogging logging;
    Builder builder = op.builder();

    explicit Call(bool withLogger = true) {
        ContextBuilder attributes;
        if (withLogger) {
            attributes.withLogger(logging.agent);
        }
        builder.attributes(attributes.build());
        builder.interceptors().add(ContentMD5Middleware<Input, Output>());
    }
};

std::optional<std::string> md5Header(const Sent &sent) {
    return sent.request ? sent.request->headers().value("Content-MD5") : std::nullopt;
}

std::shared_ptr<FileStream> fileStream(const std::filesystem::path &path) {
    return std::make_shared<FileStream>(
        std::make_shared<platform::foundation::FileHandle>(platform::foundation::FileHandle::forReadingAtPath(path)));
}

TEST(ContentMD5Middleware, DigestsDataAndFileBodiesAsPythonDoesAndSendsThemWhole) {
    const std::vector<std::string> digests = pythonDigests();
    ASSERT_EQ(digests.size(), kSizes.size() + 1);
    testsupport::TempFolder folder;
    for (std::size_t i = 0; i < kSizes.size(); ++i) {
        const Data bytes = pattern(kSizes[i]);
        SCOPED_TRACE(kSizes[i]);
        {
            Call call;
            const Sent sent =
                sendThrough(call.builder, [&](HTTPRequestBuilder &r) { r.withBody(ByteStream::data(bytes)); });
            EXPECT_EQ(md5Header(sent), digests[i]) << sent.error;
        }
        const auto path = folder.path() / ("body-" + std::to_string(kSizes[i]));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        const auto stream = fileStream(path);
        Call call;
        const Sent sent =
            sendThrough(call.builder, [&](HTTPRequestBuilder &r) { r.withBody(ByteStream::stream(stream)); });
        EXPECT_EQ(md5Header(sent), digests[i]) << sent.error;
        // The stream is back where it was: what goes out is the whole body.
        EXPECT_EQ(stream->position(), 0);
        EXPECT_EQ(stream->readToEnd().value_or(Data()), bytes);
    }

    // A stream already moved on is hashed from where it stands and left there.
    const auto path = folder.path() / ("body-" + std::to_string(kSizes.back()));
    const auto stream = fileStream(path);
    stream->seek(10);
    Call call;
    const Sent sent = sendThrough(call.builder, [&](HTTPRequestBuilder &r) { r.withBody(ByteStream::stream(stream)); });
    EXPECT_EQ(md5Header(sent), digests.back());
    EXPECT_EQ(stream->position(), 10);
}

TEST(ContentMD5Middleware, AStreamThatCannotSeekBackIsNotReadAndGoesOutWhole) {
    for (std::size_t size : kSizes) {
        SCOPED_TRACE(size);
        const Data bytes = pattern(size);
        const auto stream = std::make_shared<BufferedStream>(bytes, true);
        Call call;
        const Sent sent =
            sendThrough(call.builder, [&](HTTPRequestBuilder &r) { r.withBody(ByteStream::stream(stream)); });
        EXPECT_EQ(sent.error, "");
        EXPECT_EQ(md5Header(sent), std::nullopt);
        EXPECT_EQ(
            call.logging.handler->messages(Level::error),
            std::vector<std::string>{
                "Could not compute Content-MD5 of stream due to error The stream is not seekable."});
        EXPECT_EQ(stream->readToEnd().value_or(Data()), bytes);
    }
}

TEST(ContentMD5Middleware, SkipsWhereAnotherChecksumOrTheDigestIsThere) {
    const std::string flexible = "Flexible checksum configured. Skipping MD5 checksum calculation.";
    const std::string provided = "MD5 checksum hash provided in the input. Skipping MD5 checksum calculation.";
    const std::pair<const char *, std::string> kCases[] = {
        {"x-kexo-checksum-crc32", flexible},
        {"X-KEXO-CHECKSUM-SHA256", flexible},
        {"X-Kexo-Checksum-", flexible},
        {"content-md5", provided},
        {"CONTENT-MD5", provided},
        {"Content-Md5", provided},
    };
    for (const auto &[name, message] : kCases) {
        SCOPED_TRACE(name);
        Call call;
        const Sent sent = sendThrough(call.builder, [&](HTTPRequestBuilder &r) {
            r.withBody(ByteStream::data(Data{1})).withHeader(name, "given");
        });
        EXPECT_EQ(
            sent.request->headers().values("Content-MD5").value_or(std::vector<std::string>()),
            std::string_view(name).ends_with("5") || std::string_view(name).ends_with("Md5")
                ? std::vector<std::string>{"given"}
                : std::vector<std::string>());
        EXPECT_EQ(call.logging.handler->messages(Level::debug), std::vector<std::string>{message});
    }
    // The flexible checksum wins over a digest given beside it.
    Call both;
    (void)sendThrough(both.builder, [](HTTPRequestBuilder &r) {
        r.withHeader("Content-MD5", "given").withHeader("x-kexo-checksum-crc32c", "c");
    });
    EXPECT_EQ(both.logging.handler->messages(Level::debug), std::vector<std::string>{flexible});
}

TEST(ContentMD5Middleware, BodiesWithoutBytesAndContextsWithoutLogger) {
    {
        Call call;
        const Sent sent = sendThrough(call.builder, [](HTTPRequestBuilder &r) { r.withBody(ByteStream::empty()); });
        EXPECT_EQ(md5Header(sent), std::nullopt);
        EXPECT_TRUE(call.logging.handler->entries().empty());
    }
    {
        Call call;
        const Sent sent = sendThrough(call.builder, [](HTTPRequestBuilder &r) { r.withBody(ByteStream::noStream()); });
        EXPECT_EQ(md5Header(sent), std::nullopt);
        EXPECT_EQ(
            call.logging.handler->messages(Level::error), std::vector<std::string>{"Unhandled case for Content-MD5"});
        const auto entries = call.logging.handler->entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].file, "ClientRuntime/ContentMD5Middleware");
        EXPECT_EQ(entries[0].function, "addHeaders(builder:attributes:)");
    }
    Call call(false);
    const Sent sent = sendThrough(call.builder);
    EXPECT_EQ(sent.request, nullptr);
    EXPECT_EQ(sent.error, "No logger found!");
}

} // namespace
