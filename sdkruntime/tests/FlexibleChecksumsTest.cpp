// Flexible checksums through the orchestrator and the URL-session engine against the loopback peer, which checks
// every request checksum with zlib, python3-crcmod and hashlib and answers with right, corrupted and multipart
// checksum headers; the chunked case framed in process and its trailer checked by Python; and the user agent as
// the peer's http.server handler reads it.
#include "support/ScriptedOperation.h"
#include "support/SdkPeer.h"
#include "support/TestClientConfiguration.h"

#include "sdkruntime/FlexibleChecksumsRequestMiddleware.h"
#include "sdkruntime/FlexibleChecksumsResponseMiddleware.h"
#include "sdkruntime/TazuUserAgentMetadata.h"
#include "sdkruntime/UserAgentMiddleware.h"

#include "clientruntime/AuthContextKeys.h"
#include "clientruntime/BufferedStream.h"
#include "clientruntime/ChecksumContextKeys.h"
#include "clientruntime/ChecksumMismatchException.h"
#include "clientruntime/ChunkedRequestBuilder.h"
#include "clientruntime/ChunkedStream.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/FileStream.h"
#include "clientruntime/IdentityContextKeys.h"
#include "clientruntime/SdkHttpClient.h"
#include "clientruntime/URLSessionHTTPClient.h"

#include "runtimekit/Credentials.h"
#include "runtimekit/SigningConfig.h"

#include "platform/foundation/FileHandle.h"
#include "platform/testing/Python.h"
#include "platform/testing/TempFolder.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace sdkruntime::flexiblechecksumstest {
namespace {

using clientruntime::ByteStream;
using clientruntime::Data;
using clientruntime::LogAgentLevel;
using testsupport::bytesOf;
using testsupport::OperationInput;
using testsupport::OperationOutput;
using testsupport::ScriptedOperation;

using RequestMiddleware = FlexibleChecksumsRequestMiddleware<OperationInput, OperationOutput>;
using ResponseMiddleware = FlexibleChecksumsResponseMiddleware<OperationInput, OperationOutput>;

// Passed to the request middleware as the header that tells the service which algorithm was used;
// tests that pass std::nullopt in its place do without it.
const char *const kAlgorithmHeader = "x-kexo-sdk-checksum-algorithm";

// Plain http, because the peer is reached on the loopback address without TLS.
std::shared_ptr<clientruntime::HttpClientConfiguration> engineConfiguration() {
    auto configuration = std::make_shared<clientruntime::HttpClientConfiguration>();
    configuration->setSocketTimeout(20);
    configuration->setProtocolType(clientruntime::URIScheme::http);
    return configuration;
}

// The operation sent to the peer through the URL-session engine.
struct PeerOperation {
    // Tests reach the context and the logger through this member, to prepare them before sending
    // and to inspect them afterwards.
    ScriptedOperation operation;
    testsupport::OperationBuilder builder;

    PeerOperation() {
        operation.host = "127.0.0.1";
        operation.port = testsupport::SdkPeer::port();
        operation.scheme = clientruntime::URIScheme::http;
        builder = operation.builder();
        const auto configuration = engineConfiguration();
        // The execution step gets a real HTTP client, so requests cross a socket and the peer
        // judges the bytes that really arrived. The engine and the client around it share one
        // configuration.
        builder.executeRequest(std::make_shared<clientruntime::SdkHttpClient>(
            std::make_shared<clientruntime::URLSessionHTTPClient>(configuration), configuration));
    }

    // The peer answers with a JSON account of what it received. A body that is not JSON makes the
    // parse throw, which fails the test.
    nlohmann::json report(OperationInput input) {
        const OperationOutput output = ScriptedOperation::run(builder, std::move(input));
        return nlohmann::json::parse(output.body);
    }
};

// The stream holds all its bytes and is closed from the start, so a reader comes to its end
// instead of waiting for more.
std::shared_ptr<clientruntime::BufferedStream> closedStream(const Data &data) {
    return std::make_shared<clientruntime::BufferedStream>(data, true);
}

// The temporary ofstream is destroyed at the end of its statement, which flushes the bytes before
// the file is opened for reading. The file name is fixed, so a second call with the same folder
// overwrites the first body.
std::shared_ptr<clientruntime::FileStream> fileStream(const ::testsupport::TempFolder &folder, const Data &data) {
    const auto path = folder.path() / "body";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data.data()), data.size());
    return std::make_shared<clientruntime::FileStream>(
        std::make_shared<platform::foundation::FileHandle>(platform::foundation::FileHandle::forReadingAtPath(path)));
}

// A fatal assertion in SetUp keeps the test body from running, so without a peer each test reports
// this one cause and not a string of connection errors.
class FlexibleChecksums : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(testsupport::SdkPeer::port(), 0) << "the loopback peer did not start"; }
};

// The table crosses the ways to choose an algorithm (by the caller, by default, by a ready-made
// header) with the kinds of body and the settings that suppress the checksum. The verdict comes
// from the peer, so the SDK's own arithmetic is not used to check itself.
TEST_F(FlexibleChecksums, RequestsCarryTheChecksumThePeerComputes) {
    const Data body = bytesOf("The quick brown fox jumps over the lazy dog");
    const ::testsupport::TempFolder folder;
    struct Case {
        const char *name;
        bool required;
        std::optional<std::string> algorithm;
        std::function<ByteStream()> body;
        // Runs on the operation's context before the request is built, which is where the
        // calculation mode and the flow type are read from.
        std::function<void(clientruntime::Context &)> prepare;
        std::map<std::string, std::string> headers;
        nlohmann::json wantChecked; // the peer's verdicts by algorithm
        // The two optional wants differ in meaning: std::nullopt here leaves the header unchecked,
        // while std::nullopt in wantStored demands that no algorithm was stored.
        std::optional<std::string> wantAlgorithmHeader = std::nullopt;
        std::optional<std::string> wantStored = std::nullopt; // the algorithm in the context
    };
    // Captures body by reference, which is sound because body outlives the table and the loop.
    const auto data = [&] { return ByteStream::data(body); };
    const auto nothing = [](clientruntime::Context &) {};
    const auto whenRequired = [](clientruntime::Context &context) {
        clientruntime::setRequestChecksumCalculation(context, clientruntime::TazuChecksumCalculationMode::whenRequired);
    };
    // The inner lambda copies type, since the parameter is gone by the time the row's prepare step
    // runs.
    const auto flow = [](clientruntime::FlowType type) {
        return [type](clientruntime::Context &context) {
            context.set(clientruntime::IdentityContextKeys::flowType, type);
        };
    };
    // An empty wantChecked is spelled nlohmann::json::object() because {} would make a JSON null,
    // which is not equal to the empty object the peer reports. A pair such as {{"sha256", "ok"}}
    // becomes an object by itself.
    const std::vector<Case> cases = {
        {"chosen in capitals", false, "SHA256", data, nothing, {}, {{"sha256", "ok"}}, {}, "sha256"},
        {"chosen crc32c", false, "crc32c", data, nothing, {}, {{"crc32c", "ok"}}, {}, "crc32c"},
        {"chosen crc64nvme", false, "CRC64NVME", data, nothing, {}, {{"crc64nvme", "ok"}}, {}, "crc64nvme"},
        {"chosen sha1", false, "sha1", data, nothing, {}, {{"sha1", "ok"}}, {}, "sha1"},
        {"the default, its algorithm header set",
         false,
         std::nullopt,
         data,
         nothing,
         {},
         {{"crc32", "ok"}},
         "crc32",
         "crc32"},
        {"the default replaces a caller's algorithm header",
         false,
         std::nullopt,
         data,
         nothing,
         {{"X-Kexo-Sdk-Checksum-Algorithm", "sha1"}},
         {{"crc32", "ok"}},
         "crc32",
         "crc32"},
        {"not required and not wanted", false, std::nullopt, data, whenRequired, {}, nlohmann::json::object()},
        {"required though not wanted", true, std::nullopt, data, whenRequired, {}, {{"crc32", "ok"}}, "crc32", "crc32"},
        {"a presigned URL",
         false,
         "sha256",
         data,
         flow(clientruntime::FlowType::PRESIGN_URL),
         {},
         nlohmann::json::object()},
        {"a presigned request",
         false,
         "sha256",
         data,
         flow(clientruntime::FlowType::PRESIGN_REQUEST),
         {},
         {{"sha256", "ok"}},
         {},
         "sha256"},
        {"a caller's checksum, any letter case, is sent as it is",
         false,
         "sha256",
         data,
         nothing,
         {{"X-Kexo-Checksum-Crc32", "AAAAAA=="}},
         {{"crc32", "mismatch"}}},
        {"empty bytes have a checksum",
         false,
         std::nullopt,
         [] { return ByteStream::data(Data{}); },
         nothing,
         {},
         {{"crc32", "ok"}},
         "crc32",
         "crc32"},
        {"no body has none",
         false,
         "sha256",
         [] { return ByteStream::noStream(); },
         nothing,
         {},
         nlohmann::json::object()},
        {"a stream that cannot seek is sent as its bytes",
         false,
         "sha1",
         [&] { return ByteStream::stream(closedStream(body)); },
         nothing,
         {},
         {{"sha1", "ok"}},
         {},
         "sha1"},
        {"a seekable stream",
         false,
         "crc32c",
         [&] { return ByteStream::stream(fileStream(folder, body)); },
         nothing,
         {},
         {{"crc32c", "ok"}},
         {},
         "crc32c"},
    };
    // The operation, its context and its logger are new for each row, so an algorithm stored by
    // one row cannot pass for the result of the next. The body is also made here, by calling
    // c.body(), which gives each row an unread stream.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PeerOperation peer;
        c.prepare(*peer.operation.attributes);
        // The interceptor takes whether a checksum is required, the caller's algorithm and the
        // algorithm header. Required overrules the whenRequired mode: false with that mode sends
        // nothing, true falls back to crc32.
        peer.builder.interceptors().add(RequestMiddleware(c.required, c.algorithm, kAlgorithmHeader));
        OperationInput input;
        input.body = c.body();
        input.headers = c.headers;
        const nlohmann::json report = peer.report(input);
        // The whole object is compared, so an additional checksum fails the row too. For the
        // caller's own crc32 header the wanted verdict is "mismatch": it proves that the value
        // went out unchanged and that no sha256 was added beside it.
        EXPECT_EQ(report["checked"], c.wantChecked) << report.dump();
        if (c.wantAlgorithmHeader) {
            EXPECT_EQ(report["algorithmHeader"], *c.wantAlgorithmHeader);
        }
        // Chosen names are stored in lower case, so "SHA256" is expected back as "sha256". Rows
        // that skip the calculation expect nothing here.
        EXPECT_EQ(clientruntime::checksumString(*peer.operation.attributes), c.wantStored);
    }
}

// Covers the skipped calculation with its log, then the two errors of addFlexibleChecksumHeaders:
// a context without a logger and an algorithm name that is not known.
TEST_F(FlexibleChecksums, RequestFailuresAndDebugLines) {
    PeerOperation peer;
    // With this mode and required as false below, the middleware has no reason to calculate and
    // explains that in the log.
    clientruntime::setRequestChecksumCalculation(
        *peer.operation.attributes, clientruntime::TazuChecksumCalculationMode::whenRequired);
    peer.builder.interceptors().add(RequestMiddleware(false, std::nullopt, std::nullopt));
    OperationInput input;
    input.body = ByteStream::data(bytesOf("x"));
    (void)peer.report(input);
    // Compares the complete list, so the order matters and an additional debug line fails the
    // test.
    EXPECT_EQ(
        peer.operation.logger->messages(LogAgentLevel::debug),
        (std::vector<std::string>{
            "Checksum not required for the operation.",
            "Client config `requestChecksumCalculation` set to `.whenRequired`",
            "No checksum algorithm chosen by the user. Skipping checksum calculation..."}));

    // From here the function is called directly, without the orchestrator, so that its exception
    // can be looked at before anything wraps it.
    clientruntime::HTTPRequestBuilder builder;
    builder.withBody(ByteStream::data(bytesOf("x")));
    // This context is built with nothing in it, and the missing logger is reported before any
    // checksum work.
    auto context = clientruntime::ContextBuilder().build();
    try {
        platform::async::syncWait(addFlexibleChecksumHeaders(builder, *context, true, std::nullopt, std::nullopt));
        // Reached only if nothing was thrown. The try block is used in place of EXPECT_THROW
        // because the error's case and message are checked as well.
        ADD_FAILURE() << "no logger";
    } catch (const clientruntime::ClientError &error) {
        EXPECT_EQ(error.errorCase(), clientruntime::ClientError::Case::unknownError);
        EXPECT_EQ(error.message(), "No logger found!");
    }
    // The peer operation's context is reused because it has a logger. Its stored algorithm is
    // cleared first, so that "crc99" is what the call has to judge.
    clientruntime::setChecksum(*peer.operation.attributes, std::nullopt);
    try {
        platform::async::syncWait(
            addFlexibleChecksumHeaders(builder, *peer.operation.attributes, true, "crc99", std::nullopt));
        ADD_FAILURE() << "an unknown algorithm";
    } catch (const clientruntime::ClientError &error) {
        EXPECT_EQ(error.errorCase(), clientruntime::ClientError::Case::invalidValue);
        EXPECT_EQ(error.message(), "Error: Checksum algorithm crc99 is not supported!");
    }
    // The same builder went through both failing calls, and neither may leave a checksum header
    // behind.
    EXPECT_FALSE(builder.headers().exists("x-kexo-checksum-crc32"));
}

// Calculating a checksum consumes the stream, so its position must be put back; otherwise the
// request would be sent without the bytes already read.
TEST_F(FlexibleChecksums, ASeekableStreamIsLeftWhereItStood) {
    const ::testsupport::TempFolder folder;
    const Data body = bytesOf("0123456789");
    auto stream = fileStream(folder, body);
    // Starting at 3 separates two results: the position must return to 3, not to 0, while the
    // checksum still covers all ten bytes and not just "3456789".
    stream->seek(3);
    clientruntime::HTTPRequestBuilder builder;
    builder.withBody(ByteStream::stream(stream));
    ScriptedOperation holder;
    platform::async::syncWait(addFlexibleChecksumHeaders(builder, *holder.attributes, false, "crc32", std::nullopt));
    EXPECT_EQ(stream->position(), 3);
    EXPECT_EQ(builder.body().stream(), stream) << "the stream stays the body";
    // Python works out the expected header on its own: the CRC as four big-endian bytes, then
    // base64.
    const ::testsupport::PythonResult crc =
        ::testsupport::runPython("import base64, struct, zlib\nprint(base64.b64encode(struct.pack('>I', "
                                 "zlib.crc32(b'0123456789'))).decode())\n");
    // Python's print ends its output with a newline, hence the one added on the left. A missing
    // header becomes an empty text and fails the comparison without an exception.
    EXPECT_EQ(builder.headers().value("x-kexo-checksum-crc32").value_or("") + "\n", crc.out) << "of the whole stream";
}

// The signed body value selects the framing for an unsigned payload with a trailer, which is what
// lets the checksum follow the data.
runtimekit::SigningConfig unsignedTrailerConfig() {
    runtimekit::SigningConfig config;
    config.service = "svc";
    config.region = "us-east-1";
    config.credentials = std::make_shared<runtimekit::Credentials>("AKIDEXAMPLE", "secret", "");
    config.signedBodyValue = runtimekit::SignedBodyValue::streamingUnSignedPayloadTrailer();
    return config;
}

// A checksum of a stream that cannot seek is known only after the last byte, too late for a
// header. The request therefore announces a trailer, and the test checks the announcement first
// and the framed bytes second.
TEST_F(FlexibleChecksums, ALargeStreamAnnouncesItsChecksumAsATrailer) {
    // 2097152 bytes, enough for the chunked path; the 43-byte closed stream in the request table
    // is sent as plain bytes instead.
    Data body(2 * 1024 * 1024);
    // Fills the body with changing bytes: 0, 16, 32, 49 and so on. The cast keeps the low eight
    // bits, so i = 16 gives 262 and is stored as 6.
    for (std::size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<std::uint8_t>((i * 131) >> 3);
    }
    clientruntime::HTTPRequestBuilder builder;
    builder.withBody(ByteStream::stream(closedStream(body)));
    ScriptedOperation holder;
    platform::async::syncWait(
        addFlexibleChecksumHeaders(builder, *holder.attributes, false, std::nullopt, std::nullopt));
    const clientruntime::Headers &headers = builder.headers();
    EXPECT_EQ(headers.value("Content-Encoding"), "tazu-chunked");
    EXPECT_EQ(headers.value("Transfer-Encoding"), "chunked");
    // The length before framing, here 2097152. The bytes on the wire are more, because every chunk
    // adds its size line and line ends.
    EXPECT_EQ(headers.value("X-Kexo-Decoded-Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(headers.value("x-kexo-trailer"), "x-kexo-checksum-crc32");
    EXPECT_FALSE(headers.exists("x-kexo-checksum-crc32")) << "the value travels in the trailer";
    // The decision is also kept in the context, where later steps can learn that the body is to be
    // sent in chunks.
    EXPECT_EQ(clientruntime::isChunkedEligibleStream(*holder.attributes), true);

    // Framed as the signer frames it, read to the end; Python decodes the chunks and checks the trailer.
    clientruntime::setChunkedBody(
        builder,
        unsignedTrailerConfig(),
        "",
        builder.trailingHeaders(),
        clientruntime::checksumString(*holder.attributes));
    // Reading to the end drives the chunking through to the final chunk and the trailer, whose
    // checksum needs all the data. The result is dereferenced below, so an absent one must stop
    // the test.
    const auto framed = platform::async::syncWait(builder.body().stream()->readToEndAsync());
    ASSERT_TRUE(framed);
    // The script reads a hexadecimal size up to an optional ";", takes that many bytes and skips
    // the two of the line end. A size of 0 ends the data, and the lines left after it are the
    // trailers, compared with a CRC taken from the decoded data.
    const ::testsupport::PythonResult check = ::testsupport::runPython(
        "import base64, struct, sys, zlib\n"
        "raw = open(sys.argv[1], 'rb').read()\n"
        "data, at = b'', 0\n"
        "while True:\n"
        "    end = raw.index(b'\\r\\n', at)\n"
        "    size = int(raw[at:end].split(b';')[0], 16)\n"
        "    at = end + 2\n"
        "    if size == 0:\n"
        "        break\n"
        "    data += raw[at:at + size]\n"
        "    at += size + 2\n"
        "trailers = dict(line.split(': ', 1) for line in raw[at:].decode().split('\\r\\n') if line)\n"
        "want = base64.b64encode(struct.pack('>I', zlib.crc32(data))).decode()\n"
        "print(len(data), trailers == {'x-kexo-checksum-crc32': want}, raw.endswith(b'\\r\\n\\r\\n'))\n",
        std::string(framed->begin(), framed->end()));
    // Wants "2097152 True True": the full length came back, the checksum is the one and only
    // trailer, and the message ends with an empty line.
    EXPECT_EQ(check.out, std::to_string(body.size()) + " True True\n") << check.out;
}

// The peer is told which checksum headers to send, which of them to falsify and which to give a
// part count. The context then shows which header the middleware settled on.
TEST_F(FlexibleChecksums, ResponsesAreCheckedByTheFirstUsableHeader) {
    struct Case {
        const char *name;
        std::string validationMode;
        std::vector<std::string> supported;
        std::optional<clientruntime::TazuChecksumCalculationMode> setting;
        // Three lists divided by "|": "crc32,sha256|sha256|" asks for two headers, falsifies the
        // second and gives no part count.
        std::string query; // algos, corrupt, parts
        std::optional<std::string> wantValidated;
        bool wantMismatch = false;
    };
    const auto required = clientruntime::TazuChecksumCalculationMode::whenRequired;
    // The operation's list narrows the choice but does not set the order: SHA256, bogus and sha1
    // lead to sha1, which ranks before sha256, and crc32 is passed over because it is not listed.
    // A falsified sha256 behind a good crc32 goes unnoticed, as one header is checked.
    const std::vector<Case> cases = {
        {"crc32 before sha256", "", {}, {}, "crc32,sha256||", "x-kexo-checksum-crc32"},
        {"crc32c before both", "", {}, {}, "sha256,crc32,crc32c||", "x-kexo-checksum-crc32c"},
        {"only the first is checked", "", {}, {}, "crc32,sha256|sha256|", "x-kexo-checksum-crc32"},
        {"a part count is skipped", "", {}, {}, "crc32,sha256||crc32", "x-kexo-checksum-sha256"},
        {"a part count alone: nothing checked", "", {}, {}, "crc32||crc32", std::nullopt},
        {"a mismatch fails the read", "", {}, {}, "crc64nvme|crc64nvme|", "x-kexo-checksum-crc64nvme", true},
        {"the operation's own order",
         "",
         {"SHA256", "bogus", "sha1"},
         {},
         "crc32,sha256,sha1||",
         "x-kexo-checksum-sha1"},
        {"validation off", "DISABLED", {}, required, "crc32|crc32|", std::nullopt},
        {"asked for by the operation", "ENABLED", {}, required, "crc32|crc32|", "x-kexo-checksum-crc32", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PeerOperation peer;
        // Rows without a setting leave the context as it is, and validation then takes place.
        // Under whenRequired the operation has to ask for it with "ENABLED".
        if (c.setting) {
            clientruntime::setResponseChecksumValidation(*peer.operation.attributes, *c.setting);
        }
        // A leftover value from an earlier call. Rows that check nothing want std::nullopt, so
        // they pass only if the middleware removes it.
        peer.operation.attributes->set(checksumHeaderValidatedKey, std::string("stale"));
        peer.builder.interceptors().add(ResponseMiddleware(c.validationMode, c.supported));
        // For "crc32,sha256|sha256|" the bars are at 12 and 19, so corrupt takes 19 - 12 - 1 = 6
        // characters from position 13, and parts is empty.
        const std::size_t first = c.query.find('|');
        const std::size_t second = c.query.find('|', first + 1);
        OperationInput input;
        input.method = clientruntime::HTTPMethodType::get;
        input.name = "respond";
        input.query = {
            {"algos", c.query.substr(0, first)},
            {"corrupt", c.query.substr(first + 1, second - first - 1)},
            {"parts", c.query.substr(second + 1)}};
        // The exception has to come out of the whole run, since the body is compared while it is
        // being read.
        if (c.wantMismatch) {
            EXPECT_THROW((void)ScriptedOperation::run(peer.builder, input), clientruntime::ChecksumMismatchException);
        } else {
            EXPECT_EQ(ScriptedOperation::run(peer.builder, input).status, 200);
        }
        // Checked after failures as well: a row with a mismatch still wants the header's name, so
        // the choice is recorded even when the comparison then fails.
        EXPECT_EQ(peer.operation.attributes->get(checksumHeaderValidatedKey), c.wantValidated)
            << "cleared before the call";
    }
}

// Calls validateChecksum directly with scripted responses, for bodies that are held in memory or
// absent, and then checks the ordering function that chooses the header.
TEST_F(FlexibleChecksums, ResponseBytesAndNoBody) {
    ScriptedOperation holder;
    const std::string sha256OfAbc = "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=";
    auto bytes =
        testsupport::scriptedResponse(200, ByteStream::data(bytesOf("abc")), {{"x-kexo-checksum-sha256", sha256OfAbc}});
    // A matching body passes by not throwing; an exception here would fail the test.
    platform::async::syncWait(validateChecksum(bytes, *holder.logger, *holder.attributes, "", {"sha256"}));
    // One letter differs from the body the checksum belongs to, while the header stays the same.
    auto wrong =
        testsupport::scriptedResponse(200, ByteStream::data(bytesOf("abd")), {{"x-kexo-checksum-sha256", sha256OfAbc}});
    try {
        platform::async::syncWait(validateChecksum(wrong, *holder.logger, *holder.attributes, "", {"sha256"}));
        ADD_FAILURE() << "no mismatch";
    } catch (const clientruntime::ChecksumMismatchException &error) {
        // The message gives the header's value first and the calculated one second.
        EXPECT_EQ(
            error.description(),
            "Checksum mismatch. Expected " + sha256OfAbc + " but was " +
                "pS0VnyYrLG3bckphhAvvw26zDIiHekAwtly+himESck=");
    }
    // Drops the lines logged by the two validations above, so that the comparison below sees the
    // last one alone.
    holder.logger->clear();
    auto none = testsupport::scriptedResponse(200, ByteStream::noStream(), {{"x-kexo-checksum-sha256", sha256OfAbc}});
    platform::async::syncWait(validateChecksum(none, *holder.logger, *holder.attributes, "", {"sha256"}));
    // The header is chosen before the body is looked at, so both lines appear, and a checksum
    // without a body to compare is no error.
    EXPECT_EQ(
        holder.logger->messages(LogAgentLevel::debug),
        (std::vector<std::string>{
            "Validating checksum from x-kexo-checksum-sha256",
            "Response body is empty. Skipping response checksum validation..."}));
    // An empty list from the operation means no restriction, so the full default order applies.
    EXPECT_EQ(checksumPriorityList({}), CHECKSUM_HEADER_VALIDATION_PRIORITY_LIST);
    // Names are put in lower case and sorted by the fixed priority, whatever order the operation
    // gave: MD5 comes first in the input and last in the result.
    EXPECT_EQ(checksumPriorityList({"MD5", "sha256", "CRC32"}), (std::vector<std::string>{"crc32", "sha256", "md5"}));
}

TEST_F(FlexibleChecksums, TheUserAgentArrivesIntact) {
    auto config = std::make_shared<testsupport::TestClientConfiguration>();
    // The name mixes characters that a user agent token may not contain (space, parentheses, a
    // letter outside ASCII) with "#", which it may.
    config->app = "Quorvel (desktop) \u00e9#1";
    PeerOperation peer;
    peer.builder.interceptors().add(
        UserAgentMiddleware<OperationInput, OperationOutput>("Ostrel Sync", "0.9.1", config));
    const nlohmann::json report = peer.report({});
    // The expected text is built by the same metadata class from an empty context, so this
    // comparison shows only that the header survives the transport. The exact spelling is pinned
    // down separately at the end.
    auto context = clientruntime::ContextBuilder().build();
    const std::string want = TazuUserAgentMetadata::fromConfigAndContext(
                                 "Ostrel Sync", "0.9.1", UserAgentValuesFromConfig(*config), *context, {})
                                 .userAgent();
    // An array with a single entry: the header must arrive once, not repeated or split.
    EXPECT_EQ(report["userAgent"], nlohmann::json::array({want}));
    // Each forbidden character becomes one hyphen: the space and "(" give two, then ")", the space
    // and the accented letter give three. That letter counts once although it takes two bytes in
    // UTF-8.
    EXPECT_NE(want.find(" app/Quorvel--desktop---#1"), std::string::npos) << want;
}

} // namespace
} // namespace sdkruntime::flexiblechecksumstest
