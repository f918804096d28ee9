// The SDK's request middlewares through the orchestrator over a scripted engine with retries: the invocation id,
// the attempt header with its time to live from the injected clock, the target header, hosted-zone prefixes, and
// the object store's error documents behind status 200.
#include "support/ScriptedOperation.h"
#include "support/TestClientConfiguration.h"

#include "sdkruntime/ByteStreamCopy.h"
#include "sdkruntime/DunmereTrimHostedZoneMiddleware.h"
#include "sdkruntime/KexoSdkInvocationIdMiddleware.h"
#include "sdkruntime/KexoSdkRequestMiddleware.h"
#include "sdkruntime/TazuStowaErrorWith200StatusXMLMiddleware.h"
#include "sdkruntime/UserAgentMiddleware.h"
#include "sdkruntime/XKexoTargetMiddleware.h"

#include "clientruntime/AuthContextKeys.h"
#include "clientruntime/BufferedStream.h"

#include "platform/async/Clock.h"
#include "platform/testing/Python.h"

#include <gtest/gtest.h>

#include <chrono>

namespace sdkruntime::requestmiddlewarestest {
namespace {

using clientruntime::ByteStream;
using clientruntime::LogAgentLevel;
using testsupport::bytesOf;
using testsupport::OperationInput;
using testsupport::OperationOutput;
using testsupport::ScriptedOperation;
using testsupport::scriptedResponse;

using namespace std::chrono_literals;

ScriptedOperation::Answer status(int code) {
    return
        [code](const clientruntime::HTTPRequest &) { return scriptedResponse(code, ByteStream::data(bytesOf("x"))); };
}

std::vector<std::string> headerValues(const ScriptedOperation &operation, const std::string &name) {
    std::vector<std::string> out;
    for (const auto &request : operation.sent()) {
        const std::optional<std::vector<std::string>> values = request->headers().values(name);
        out.push_back(values ? (values->size() == 1 ? values->front() : "several values") : "absent");
    }
    return out;
}

// 2026-12-19 16:00:00 UTC.
const std::chrono::system_clock::time_point kWallStart = std::chrono::sys_days{std::chrono::December / 19 / 2026} + 16h;

TEST(RequestMiddlewares, OneInvocationIdForEveryAttemptOfACall) {
    std::vector<std::string> sent;
    for (int call = 0; call < 2; ++call) {
        ScriptedOperation operation;
        operation.script = {status(503), status(500), status(200)};
        testsupport::OperationBuilder builder = operation.builder();
        builder.interceptors().add(KexoSdkInvocationIdMiddleware<OperationInput, OperationOutput>());
        EXPECT_EQ(ScriptedOperation::run(builder).status, 200);
        const std::vector<std::string> ids = headerValues(operation, "kexo-sdk-invocation-id");
        sent.insert(sent.end(), ids.begin(), ids.end());
    }
    ASSERT_EQ(sent.size(), 6U) << "three attempts a call";
    EXPECT_EQ(sent[0], sent[1]);
    EXPECT_EQ(sent[0], sent[2]);
    EXPECT_EQ(sent[3], sent[4]);
    EXPECT_EQ(sent[3], sent[5]);
    EXPECT_NE(sent[0], sent[3]) << "a new id for a new call";
    const ::testsupport::PythonResult read = ::testsupport::runPython(
        "import sys, uuid\n"
        "for text in open(sys.argv[1]).read().split():\n"
        "    u = uuid.UUID(text)\n"
        "    print(u.version, u.variant == uuid.RFC_4122, str(u) == text)\n",
        sent[0] + " " + sent[3]);
    EXPECT_EQ(read.out, "4 True True\n4 True True\n");
}

TEST(RequestMiddlewares, TheAttemptHeaderCountsAttemptsWithATimeToLive) {
    struct Case {
        const char *name;
        std::optional<double> skew;
        std::optional<double> timeout;
        std::vector<std::string> want;
        std::vector<std::string> infoLines;
    };
    const std::vector<std::string> defaults = {
        "Estimated skew not found; defaulting to zero.", "Socket timeout value not found; defaulting to 60 seconds."};
    const std::vector<Case> cases = {
        // The clock moves 10 s at each transmission, after the header is set: attempts at 16:00:00, :10, :20.
        {"defaults: now + 60 s",
         std::nullopt,
         std::nullopt,
         {"attempt=1; max=3", "ttl=20261219T160110Z; attempt=2; max=3", "ttl=20261219T160120Z; attempt=3; max=3"},
         {defaults[0], defaults[1], defaults[0], defaults[1]}},
        {"skew 5 s and time-out 30 s: now + 35 s",
         5.0,
         30.0,
         {"attempt=1; max=3", "ttl=20261219T160045Z; attempt=2; max=3", "ttl=20261219T160055Z; attempt=3; max=3"},
         {}},
        {"a skew behind, across midnight",
         -3600.0 * 16 - 60,
         1.0,
         {"attempt=1; max=3", "ttl=20261218T235911Z; attempt=2; max=3", "ttl=20261218T235921Z; attempt=3; max=3"},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::async::ManualClock clock;
        ScriptedOperation operation;
        operation.script = {status(503), status(502), status(200)};
        operation.beforeTransmit = [&clock](int) { clock.advance(10s); };
        clientruntime::setEstimatedSkew(*operation.attributes, c.skew);
        clientruntime::setSocketTimeout(*operation.attributes, c.timeout);
        testsupport::OperationBuilder builder = operation.builder();
        auto middleware =
            std::make_shared<KexoSdkRequestMiddleware<OperationInput, OperationOutput>>(3, clock, kWallStart);
        builder.interceptors().add(middleware);
        EXPECT_EQ(ScriptedOperation::run(builder).status, 200);
        EXPECT_EQ(headerValues(operation, "kexo-sdk-request"), c.want) << "replaced, never a second value";
        EXPECT_EQ(middleware->attempt, 3);
        EXPECT_EQ(operation.logger->messages(LogAgentLevel::info), c.infoLines);
        for (const auto &record : operation.logger->records()) {
            EXPECT_EQ(record.file, "TazuClientRuntime/KexoSdkRequestMiddleware");
        }
    }
}

TEST(RequestMiddlewares, TheTargetHeaderGoesOutOnceWithEveryAttempt) {
    ScriptedOperation operation;
    operation.script = {status(503), status(200)};
    testsupport::OperationBuilder builder = operation.builder();
    builder.interceptors().add(
        XKexoTargetMiddleware<OperationInput, OperationOutput>("TazuOstrelIdentityProviderService.InitiateAuth"));
    EXPECT_EQ(ScriptedOperation::run(builder).status, 200);
    EXPECT_EQ(
        headerValues(operation, "x-kexo-target"),
        (std::vector<std::string>(2, "TazuOstrelIdentityProviderService.InitiateAuth")));
}

TEST(RequestMiddlewares, HostedZonePrefixesLoseTheFirstThatMatches) {
    struct Case {
        std::optional<std::string> id;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"/hostedzone/Z1D633PJN98FT9", "/Z1D633PJN98FT9"},
        {"hostedzone/Z1D633PJN98FT9", "/Z1D633PJN98FT9"},
        {"/hostedzoneZ1D633PJN98FT9", "/Z1D633PJN98FT9"},
        {"hostedzoneZ1", "/Z1"},
        {"Z1D633PJN98FT9", "/Z1D633PJN98FT9"},
        {"/hostedzone//hostedzone/Z", "//hostedzone/Z"},
        {std::nullopt, "/object"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id.value_or("absent"));
        ScriptedOperation operation;
        operation.script = {status(200)};
        testsupport::OperationBuilder builder = operation.builder();
        builder.interceptors().add(
            DunmereTrimHostedZoneMiddleware<OperationInput, OperationOutput>(&OperationInput::hostedZoneId));
        OperationInput input;
        input.hostedZoneId = c.id;
        (void)ScriptedOperation::run(builder, input);
        ASSERT_EQ(operation.sent().size(), 1U);
        EXPECT_EQ(operation.sent()[0]->path(), c.path);
    }
}

std::shared_ptr<clientruntime::BufferedStream> closedStream(const std::string &text) {
    return std::make_shared<clientruntime::BufferedStream>(bytesOf(text), true);
}

TEST(RequestMiddlewares, AnErrorDocumentBehindStatus200BecomesA500) {
    const std::string errorDocument =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>InternalError</Code><Message>We encountered an "
        "internal error.</Message><RequestId>656c76696e6727732072657175657374</RequestId></Error>";
    const std::string result = "<CopyObjectResult><ETag>\"9b2cf535f27731c974343645a3985328\"</ETag></CopyObjectResult>";
    struct Case {
        const char *name;
        bool stream;
    };
    for (const Case &c : {Case{"data bodies", false}, Case{"stream bodies", true}}) {
        SCOPED_TRACE(c.name);
        const auto body = [&](const std::string &text) {
            return c.stream ? ByteStream::stream(closedStream(text)) : ByteStream::data(bytesOf(text));
        };
        ScriptedOperation operation;
        std::vector<std::shared_ptr<clientruntime::HTTPResponse>> answered;
        operation.script = {
            [&](const clientruntime::HTTPRequest &) {
                answered.push_back(scriptedResponse(200, body(errorDocument), {{"x-kexo-request-id", "r1"}}));
                return answered.back();
            },
            [&](const clientruntime::HTTPRequest &) {
                answered.push_back(scriptedResponse(200, body(result)));
                return answered.back();
            }};
        testsupport::OperationBuilder builder = operation.builder();
        builder.interceptors().add(TazuStowaErrorWith200StatusXMLMiddleware<OperationInput, OperationOutput>());
        // The first answer is an error the classifier calls transient (InternalError), so the call is retried.
        const OperationOutput output = ScriptedOperation::run(builder);
        EXPECT_EQ(output.status, 200);
        EXPECT_EQ(output.body, result) << "another root keeps 200 and its restored body";
        EXPECT_EQ(operation.sent().size(), 2U);
    }

    // What deserialisation sees of the error: 500, the same bytes and headers, a stream as a closed buffer.
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "data");
        auto original = scriptedResponse(
            200,
            stream ? ByteStream::stream(closedStream(errorDocument)) : ByteStream::data(bytesOf(errorDocument)),
            {{"x-kexo-request-id", "r1"}});
        const auto converted = platform::async::syncWait(
            errorWith200StatusResponse(original, clientruntime::HTTPStatusCode::internalServerError));
        EXPECT_EQ(converted->statusCode(), clientruntime::HTTPStatusCode::internalServerError);
        EXPECT_EQ(converted->headers().value("x-kexo-request-id"), "r1");
        const ByteStream convertedBody = converted->body();
        ASSERT_EQ(convertedBody.kind(), stream ? ByteStream::Case::stream : ByteStream::Case::data);
        if (stream) {
            auto buffered = std::dynamic_pointer_cast<clientruntime::BufferedStream>(convertedBody.stream());
            ASSERT_TRUE(buffered);
            EXPECT_TRUE(buffered->isClosed());
        }
        const auto bytes = platform::async::syncWait(convertedBody.readData());
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), errorDocument);
    }
}

TEST(RequestMiddlewares, OnlyA200ResponseWithABodyIsRead) {
    // A stream that fails when read: a 404 leaves it alone.
    auto failing = std::make_shared<clientruntime::BufferedStream>();
    failing->closeWithError(std::make_exception_ptr(clientruntime::ClientError::unknownError("read")));
    const auto notFound = scriptedResponse(404, ByteStream::stream(failing));
    EXPECT_EQ(
        platform::async::syncWait(
            errorWith200StatusResponse(notFound, clientruntime::HTTPStatusCode::internalServerError)),
        notFound);
    // The same stream on a 200: the read fails the hook.
    const auto ok = scriptedResponse(200, ByteStream::stream(failing));
    EXPECT_THROW(
        (void)platform::async::syncWait(
            errorWith200StatusResponse(ok, clientruntime::HTTPStatusCode::internalServerError)),
        clientruntime::ClientError);
    // No body: unchanged.
    const auto empty = scriptedResponse(200, ByteStream::noStream());
    EXPECT_EQ(
        platform::async::syncWait(
            errorWith200StatusResponse(empty, clientruntime::HTTPStatusCode::internalServerError)),
        empty);
}

TEST(ByteStreamCopy, KeepsTheShapeOfTheBody) {
    EXPECT_EQ(*copy(ByteStream::data(bytesOf("old")), bytesOf("new")).data(), bytesOf("new"));
    EXPECT_EQ(copy(ByteStream::noStream(), bytesOf("new")).kind(), ByteStream::Case::noStream);
    const ByteStream stream = ByteStream::stream(std::make_shared<clientruntime::BufferedStream>());
    EXPECT_EQ(copy(stream, std::nullopt).stream(), stream.stream()) << "no bytes: the body itself";
    const ByteStream copied = copy(stream, bytesOf("new"));
    EXPECT_NE(copied.stream(), stream.stream());
    EXPECT_EQ(*platform::async::syncWait(copied.readData()), bytesOf("new"));
}

} // namespace
} // namespace sdkruntime::requestmiddlewarestest

namespace sdkruntime::requestmiddlewarestest {
namespace {

TEST(RequestMiddlewares, TheUserAgentIsSetAfterSigningOnEveryAttempt) {
    auto config = std::make_shared<testsupport::TestClientConfiguration>();
    config->app = "quorvel";
    config->endpointURL = "https://127.0.0.1:1";
    ScriptedOperation operation;
    operation.script = {status(503), status(200)};
    std::vector<bool> signedWithAgent;
    testsupport::OperationBuilder builder = operation.builder();
    builder.applySigner(
        [&signedWithAgent](
            std::shared_ptr<clientruntime::HTTPRequest> request,
            std::optional<clientruntime::SelectedAuthScheme>,
            std::shared_ptr<clientruntime::Context>)
            -> platform::async::Task<std::shared_ptr<clientruntime::HTTPRequest>> {
            signedWithAgent.push_back(request->headers().exists("User-Agent"));
            co_return request;
        });
    builder.interceptors().add(UserAgentMiddleware<OperationInput, OperationOutput>("Sync", "1.0", config));
    EXPECT_EQ(ScriptedOperation::run(builder).status, 200);
    EXPECT_EQ(signedWithAgent, (std::vector<bool>{false, false}));
    const std::vector<std::string> agents = headerValues(operation, "User-Agent");
    ASSERT_EQ(agents.size(), 2U);
    EXPECT_EQ(agents[0], agents[1]) << "each attempt's own request, one value each";
    EXPECT_NE(agents[0].find(" m/E,N,Z,b app/quorvel"), std::string::npos) << agents[0];
}

} // namespace
} // namespace sdkruntime::requestmiddlewarestest
