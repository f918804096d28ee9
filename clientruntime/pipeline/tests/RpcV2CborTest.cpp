/*
 * Checks how responses of the CBOR protocol are judged: by a middleware that insists on the
 * protocol's header, and by an error type that takes its code and message from the body. The
 * middleware runs inside a full orchestrator whose executeRequest answers with the case's headers,
 * and the operation's trace shows how far the attempt got. The error type is built directly from a
 * response and a Reader, over bytes written by Python's cbor2 or given as hex.
 */
#include "clientruntime/CborValidateResponseHeaderMiddleware.h"
#include "clientruntime/RpcV2CborError.h"
#include "clientruntime/ServiceResponseError.h"

#include "support/PipelineFixture.h"

#include "platform/async/SyncWait.h"
#include "platform/testing/Python.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace pipelinetest::rpcv2cbor {

using clientruntime::CborValidateResponseHeaderMiddleware;
using clientruntime::Headers;
using clientruntime::RpcV2CborError;
using clientruntime::ServiceResponseError;
using platform::async::syncWait;

// The header's name is matched in any letter case, its value exactly. Repeated headers are joined
// with a comma before the comparison, so the right value sent twice becomes
// "rpc-v2-cbor,rpc-v2-cbor" and is refused. An empty value counts as a wrong value and not as a
// missing header, which is why its message has two spaces in a row.
TEST(CborValidateResponseHeaderMiddleware, FailsTheAttemptOfAResponseWithoutTheProtocolsHeader) {
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, std::string>> headers;
        // Absent means that the response is accepted and the operation gives "ok".
        std::optional<ServiceResponseError::Case> want;
        const char *message;
    };
    const Case kCases[] = {
        {"rpc-v2-cbor", {{"wrenfold-protocol", "rpc-v2-cbor"}}, std::nullopt, ""},
        {"the name in another letter case", {{"Wrenfold-Protocol", "rpc-v2-cbor"}}, std::nullopt, ""},
        {"the value in upper case",
         {{"wrenfold-protocol", "RPC-V2-CBOR"}},
         ServiceResponseError::Case::badHeaderValue,
         "wrenfold-protocol header is set to RPC-V2-CBOR instead of expected value rpc-v2-cbor"},
        {"two values, joined",
         {{"wrenfold-protocol", "rpc-v2-cbor"}, {"wrenfold-protocol", "rpc-v2-cbor"}},
         ServiceResponseError::Case::badHeaderValue,
         "wrenfold-protocol header is set to rpc-v2-cbor,rpc-v2-cbor instead of expected value rpc-v2-cbor"},
        {"an empty value",
         {{"wrenfold-protocol", ""}},
         ServiceResponseError::Case::badHeaderValue,
         "wrenfold-protocol header is set to  instead of expected value rpc-v2-cbor"},
        {"no header",
         {{"content-type", "application/cbor"}},
         ServiceResponseError::Case::missingHeader,
         "wrenfold-protocol header is missing from a response over RpcV2 Cbor!"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Operation operation;
        Builder builder = operation.builder();
        // The coroutine reaches operation and c through references in the closure, so both must
        // live until the send is over; it ends within this iteration.
        builder.executeRequest(
            [&operation, &c](std::shared_ptr<Request>, std::shared_ptr<clientruntime::Context>)
                -> platform::async::Task<std::shared_ptr<Response>> {
                operation.trace->add("transmit");
                Headers headers;
                for (const auto &[name, value] : c.headers) {
                    headers.add(name, value);
                }
                co_return std::make_shared<Response>(
                    std::move(headers),
                    clientruntime::HTTPStatusCode::ok,
                    clientruntime::ByteStream::data(clientruntime::Data{'o', 'k'}));
            });
        builder.interceptors().add(std::make_shared<CborValidateResponseHeaderMiddleware<Input, Output>>());
        builder.interceptors().add(std::make_shared<TraceInterceptor>(operation.trace));
        const auto orchestrator = builder.build();
        if (!c.want) {
            EXPECT_EQ(syncWait(orchestrator.execute(Input{"records"})).value, "ok");
            // The trace checks below apply to failed attempts only.
            continue;
        }
        try {
            (void)syncWait(orchestrator.execute(Input{"records"}));
            ADD_FAILURE() << "no failure";
        } catch (const ServiceResponseError &error) {
            EXPECT_EQ(error.errorCase(), *c.want);
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(error.description(), c.message);
        }
        const std::vector<std::string> trace = operation.trace->entries();
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "deserialize"), 0) << "the response is not read";
        // One entry also shows that the error did not lead to a second attempt.
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "readAfterAttempt"), 1) << "the attempt ends with it";
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "readAfterExecution"), 1);
    }
}

// Reads two digits a byte, so "a266" gives 0xa2 and 0x66. The loop's bound leaves out an odd last
// digit, and an empty text gives no bytes.
clientruntime::Data fromHex(const std::string &hex) {
    clientruntime::Data bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The code is the trimmed text after the first "#" and before the first ":" that follows, so
// "a#b#c:d:e" gives "b#c". A __type that is missing or not a text gives "UnknownError", but one of
// only white space gives an empty code. The message is read under "Message" with a capital alone,
// and only if it is a text; it does not need a __type beside it.
TEST(RpcV2CborError, ReadsTheCodeAndMessageOfBodiesWrittenByCbor2) {
    // One body a line, in the order of kCases below.
    const auto python = testsupport::runPython(R"(
import cbor2
bodies = [
    {"__type": "wrenfold.sync#ResourceNotFound:http://internal.example.com/"},
    {"__type": " \t wrenfold.sync#Throttled \n"},
    {"__type": "Plain"},
    {"__type": "Named:suffix"},
    {"__type": "a#b#c:d:e"},
    {"__type": "  \n "},
    {"__type": 42},
    {"__type": b"ResourceNotFound"},
    {"__type": "wrenfold.sync#Conflict", "Message": "the record changed"},
    {"__type": "Conflict", "message": "the record changed"},
    {"Message": 7},
    {"Message": "no type"},
    {},
    [{"__type": "Conflict"}],
    "Conflict",
    None,
]
for body in bodies:
    print(cbor2.dumps(body).hex())
)");
    ASSERT_EQ(python.status, 0) << python.out;
    struct Case {
        const char *name;
        const char *code;
        std::optional<std::string> message;
    };
    // Rows and bodies are paired by position alone, so a new case needs its row and its body at
    // the same place in both lists.
    const Case kCases[] = {
        {"namespace, name and URL", "ResourceNotFound", std::nullopt},
        {"trimmed", "Throttled", std::nullopt},
        {"a bare name", "Plain", std::nullopt},
        {"a name and a suffix", "Named", std::nullopt},
        {"after the first # and before the first :", "b#c", std::nullopt},
        {"only white space", "", std::nullopt},
        {"a number", "UnknownError", std::nullopt},
        {"a byte string", "UnknownError", std::nullopt},
        {"with Message", "Conflict", "the record changed"},
        {"with message in lower case", "Conflict", std::nullopt},
        {"a Message that is no text", "UnknownError", std::nullopt},
        {"a Message without __type", "UnknownError", "no type"},
        {"an empty map", "UnknownError", std::nullopt},
        {"an array", "UnknownError", std::nullopt},
        {"a text", "UnknownError", std::nullopt},
        {"null", "UnknownError", std::nullopt},
    };
    std::istringstream lines(python.out);
    std::string line;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(std::getline(lines, line));
        auto response = std::make_shared<clientruntime::HTTPResponse>();
        const auto reader = clientruntime::cbor::Reader::from(fromHex(line));
        const RpcV2CborError error(response, reader, false);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(error.requestID(), std::nullopt);
        // Compares pointers: the error hands back the same response and the same reader that it
        // was given.
        EXPECT_EQ(error.httpResponse(), response);
        EXPECT_EQ(error.errorBodyReader(), reader);
        EXPECT_EQ(RpcV2CborError(response, reader, true).code(), c.code) << "the flag does not change the reading";
    }
    // Catches more bodies than cases; the ASSERT_TRUE in the loop catches fewer.
    EXPECT_FALSE(std::getline(lines, line));
}

// A body without bytes and a null reader both end in "UnknownError" instead of an exception, so an
// error can be built even when there is nothing to read.
TEST(RpcV2CborError, AnEmptyBodyOrAGivenCode) {
    auto response = std::make_shared<clientruntime::HTTPResponse>();
    const RpcV2CborError empty(response, clientruntime::cbor::Reader::from({}), false);
    EXPECT_EQ(empty.code(), "UnknownError");
    EXPECT_EQ(empty.message(), std::nullopt);
    EXPECT_EQ(RpcV2CborError(response, nullptr, false).code(), "UnknownError");

    // {"__type": "ns#Conflict", "Message": "m"}, as cbor2 writes it.
    const auto reader =
        clientruntime::cbor::Reader::from(fromHex("a2665f5f747970656b6e7323436f6e666c696374674d657373616765616d"));
    // The fourth argument replaces the code and nothing else: the message still comes from the
    // body. Without the argument, the same reader gives "Conflict", which also shows that it can
    // be read more than once.
    const RpcV2CborError given(response, reader, false, "Sync.NoSuchDataset");
    EXPECT_EQ(given.code(), "Sync.NoSuchDataset") << "the given code wins";
    EXPECT_EQ(given.message(), "m");
    EXPECT_EQ(RpcV2CborError(response, reader, false).code(), "Conflict");
}

} // namespace pipelinetest::rpcv2cbor
