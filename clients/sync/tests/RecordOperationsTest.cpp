// ListRecords and UpdateRecords over the in-process engine, one table: the input, what is sent (method, path, query
// in order, key headers, body as parsed JSON, or nothing at all), the scripted answer and the output or error the
// call ends with. Labels and query values are checked against Python's urllib.parse.quote.
#include "clients/sync/Errors.h"
#include "clients/sync/OstrelSyncClient.h"

#include "support/Bodies.h"
#include "support/Clients.h"
#include "support/clean_environment.h"

#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "clientruntime/BaseErrorDecodeError.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/HTTPClientError.h"
#include "clientruntime/HTTPMethodType.h"
#include "clientruntime/ReaderError.h"

#include "platform/async/SyncWait.h"
#include "platform/testing/Python.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

namespace clients::sync::recordstest {
namespace {

using namespace clients::sync::testing;
using Home = runtimekit::testsupport::CleanEnvironment;
using clientruntime::HTTPMethodType;
namespace types = OstrelSyncClientTypes;

using Input = std::variant<ListRecordsInput, UpdateRecordsInput>;
using Output = std::variant<std::monostate, ListRecordsOutput, UpdateRecordsOutput>;

// Takes seconds since the epoch as a double, so halves such as 1700000000.5 are held exactly and
// can be compared with ==.
clientruntime::Instant at(double seconds) {
    return clientruntime::Instant(std::chrono::duration<double>(seconds));
}

// The defaults spell out the labels in kRecordsPath, so the two change together. Arguments follow
// the order of the path (pool, identity, dataset), while the initializer follows the struct's
// declaration order, as designated initializers must.
ListRecordsInput records(std::string pool = "p1", std::string identity = "i1", std::string dataset = "d1") {
    return ListRecordsInput{.datasetName = dataset, .identityId = identity, .identityPoolId = pool};
}

// Every value outside the labels reappears in kPatchBody, and the labels in kDatasetPath. Changing
// one here breaks the cases that expect those constants.
UpdateRecordsInput update(std::string pool = "p1", std::string identity = "i1", std::string dataset = "d1") {
    return UpdateRecordsInput{
        .datasetName = dataset,
        .deviceId = "dev1",
        .identityId = identity,
        .identityPoolId = pool,
        .recordPatches = std::vector<types::RecordPatch>{types::RecordPatch{
            .key = "k", .op = types::Operation::replace, .syncCount = 3, .value = "v"}},
        .syncSessionToken = "s1"};
}

// What the engine is expected to see: absent when nothing may be sent.
struct Sent {
    HTTPMethodType method;
    std::string path;
    // Pairs in the order they must be sent, with values already percent-encoded: a token "s+t=" is
    // listed as "s%2Bt%3D".
    std::vector<std::pair<std::string, std::string>> query = {};
    // A header's expected value; none: the header must be absent.
    std::map<std::string, std::optional<std::string>> headers = {};
    // The body as JSON; none: no body at all.
    std::optional<std::string> body = std::nullopt;
    // Retried answers send the same request again.
    std::size_t attempts = 1;
};

// How one call ended. After a thrown error the output stays at monostate and error is set; after a
// normal return error is null and the output holds the operation's own type.
struct Outcome {
    Output output;
    std::exception_ptr error;
};

// One row of the table. The type held in input picks the operation, and check judges the result
// once the request has been compared.
struct Case {
    const char *name;
    Input input;
    // Answers handed to the engine in order. It is empty for inputs refused before sending, and
    // the cases expecting three attempts list a single answer.
    std::vector<ScriptedAnswer> script;
    std::optional<Sent> sent;
    std::function<void(const Outcome &)> check;
};

// Runs the operation matching the input's type and blocks until it ends. Nothing is thrown to the
// caller, so the requests sent can still be examined after a failure. A third Input alternative
// would need its own branch: std::get would throw here and the throw would be recorded as the
// call's error.
Outcome call(const OstrelSyncClient &client, const Input &input) {
    Outcome outcome;
    try {
        if (const auto *list = std::get_if<ListRecordsInput>(&input)) {
            outcome.output = platform::async::syncWait(client.listRecords(*list));
        } else {
            outcome.output = platform::async::syncWait(client.updateRecords(std::get<UpdateRecordsInput>(input)));
        }
    } catch (...) {
        // Keeps the exception with its dynamic type, which lets fails rethrow it and match it by
        // class.
        outcome.error = std::current_exception();
    }
    return outcome;
}

// Builds a check that passes only when the call threw an E, or a class derived from it, and check
// accepts it. The E handler has to stand before the std::exception one, or an E derived from
// std::exception would be reported as the wrong error.
template <typename E> std::function<void(const Outcome &)> fails(std::function<void(const E &)> check) {
    return [check](const Outcome &outcome) {
        // Rethrowing a null exception_ptr is undefined, and this assertion leaves the lambda
        // before that can happen.
        ASSERT_TRUE(outcome.error) << "no error";
        try {
            std::rethrow_exception(outcome.error);
        } catch (const E &error) {
            check(error);
        } catch (const std::exception &other) {
            ADD_FAILURE() << "another error: " << typeid(other).name() << ": " << other.what();
        }
    };
}

// A modeled error with its two messages and request id.
template <typename E>
std::function<void(const Outcome &)> modeled(
    std::optional<std::string> propertiesMessage,
    std::optional<std::string> message,
    std::optional<std::string> requestID = std::nullopt) {
    // Captures by copy because the returned check runs long after the parameters are gone. The
    // property and message() are compared separately since they can differ: with a body message
    // "body text" and a header "header text", the property is the former and message() the latter.
    // A requestID left at its default demands that the error carries none.
    return fails<E>([=](const E &error) {
        EXPECT_EQ(error.properties.message, propertiesMessage);
        EXPECT_EQ(error.message(), message);
        EXPECT_EQ(error.requestID(), requestID);
    });
}

// For codes the operation does not map to a modeled error: the generic service error must carry
// the code exactly as it was received, letter case included.
std::function<void(const Outcome &)> unknown(std::string code) {
    return fails<sdkruntime::UnknownTazuHTTPServiceError>(
        [code](const sdkruntime::UnknownTazuHTTPServiceError &error) { EXPECT_EQ(error.typeName(), code); });
}

// The ending tells the two refusals apart: "nil" for a label that is absent, "empty" for one that
// is present with no characters.
std::function<void(const Outcome &)> pathFailure(std::string ending) {
    return fails<clientruntime::HTTPClientError>([ending](const clientruntime::HTTPClientError &error) {
        EXPECT_EQ(error.errorCase(), clientruntime::HTTPClientError::Case::pathCreationFailed);
        EXPECT_EQ(error.message(), "Creating the url path failed, a required property in the path was " + ending);
    });
}

// The description must name the offending header in quotes, so an invalid value reported for some
// other header does not pass.
std::function<void(const Outcome &)> invalidHeader() {
    return fails<clientruntime::ClientError>([](const clientruntime::ClientError &error) {
        EXPECT_EQ(error.errorCase(), clientruntime::ClientError::Case::invalidValue);
        EXPECT_NE(error.description().find("\"x-kexo-Client-Context\""), std::string::npos) << error.description();
    });
}

// Shared by the cases where a list holds a null or an element of the wrong type: one bad element
// fails the whole read instead of being skipped.
std::function<void(const Outcome &)> readerFailure() {
    return fails<clientruntime::ReaderError>([](const clientruntime::ReaderError &error) {
        EXPECT_EQ(error.errorCase(), clientruntime::ReaderError::Case::requiredValueNotPresent);
    });
}

// Counterpart of fails for calls that should succeed. An unexpected error is rethrown only to put
// its type and text in the failure message.
template <typename O> std::function<void(const Outcome &)> gives(std::function<void(const O &)> check) {
    return [check](const Outcome &outcome) {
        if (outcome.error) {
            try {
                std::rethrow_exception(outcome.error);
            } catch (const std::exception &error) {
                // FAIL returns from the lambda, so the output is not examined after an error.
                FAIL() << "failed: " << typeid(error).name() << ": " << error.what();
            }
        }
        // Guards the std::get below, which would throw if the variant still held monostate or the
        // other operation's output.
        ASSERT_TRUE(std::holds_alternative<O>(outcome.output));
        check(std::get<O>(outcome.output));
    };
}

// What a ListRecords answer without any known member reads as, whether the body is "" or "{}".
// Count is compared with 0 and the lists and texts must be absent, not empty.
const auto emptyListOutput = gives<ListRecordsOutput>([](const ListRecordsOutput &out) {
    EXPECT_EQ(out.count, 0);
    EXPECT_FALSE(out.datasetDeletedAfterRequestedSyncCount);
    EXPECT_FALSE(out.datasetExists);
    EXPECT_FALSE(out.datasetSyncCount);
    EXPECT_FALSE(out.lastModifiedBy);
    EXPECT_FALSE(out.mergedDatasetNames);
    EXPECT_FALSE(out.nextToken);
    EXPECT_FALSE(out.records);
    EXPECT_FALSE(out.syncSessionToken);
});

constexpr const char *kRecordsPath = "/identitypools/p1/identities/i1/datasets/d1/records";
constexpr const char *kDatasetPath = "/identitypools/p1/identities/i1/datasets/d1";
// Compared as JSON, so spacing does not matter here. The adjacent raw literals join into one text.
constexpr const char *kPatchBody =
    R"({"DeviceId": "dev1", "RecordPatches": [{"Key": "k", "Op": "replace", "SyncCount": 3, "Value": "v"}],)"
    R"( "SyncSessionToken": "s1"})";

ScriptedAnswer answer(int status, std::string body, std::map<std::string, std::string> headers = {}) {
    return ScriptedAnswer{status, std::move(body), std::move(headers)};
}

// The code goes into the JSON unescaped, so it must hold no quotes or backslashes. The message is
// fixed at "m1", which is why cases using this helper expect "m1" for both the property and
// message().
ScriptedAnswer errorCode(std::string code, int status = 400) {
    return answer(status, R"({"code": ")" + code + R"(", "message": "m1"})");
}

// Takes its argument by value, so the shared expectation passed in keeps its single attempt.
Sent withAttempts(Sent sent, std::size_t attempts) {
    sent.attempts = attempts;
    return sent;
}

// Builds the whole table: what is sent, inputs refused locally, statuses, error codes, then
// answers that cannot be read. Names are string literals, so the stored pointers stay valid when
// the rows are moved or copied.
std::vector<Case> cases() {
    auto withContext = [](std::string context) {
        UpdateRecordsInput in = update();
        in.clientContext = std::move(context);
        return in;
    };
    // Takes an optional list because nullopt and an empty vector must give different bodies: the
    // first drops "RecordPatches", the second sends it as [].
    auto patches = [](std::optional<std::vector<types::RecordPatch>> list) {
        UpdateRecordsInput in = update();
        in.recordPatches = std::move(list);
        return in;
    };
    ListRecordsInput everything = records();
    // Zero is a set value, not a missing one, and has to appear in the query as lastSyncCount=0.
    everything.lastSyncCount = 0;
    everything.maxResults = 25;
    everything.nextToken = "n1";
    everything.syncSessionToken = "s+t=";
    ListRecordsInput emptyToken = records();
    // Set but empty, unlike the unset token of records(): the item must be sent as "nextToken="
    // instead of being dropped.
    emptyToken.nextToken = "";
    ListRecordsInput noIdentity = records();
    // Only the middle label is removed, so the failure cannot come from the pool or the dataset.
    noIdentity.identityId.reset();
    UpdateRecordsInput noPool = update();
    noPool.identityPoolId.reset();
    // Expected request for the ListRecords cases that are about the answer. The nullopt entry
    // asserts that the context header is absent.
    const Sent listSent{HTTPMethodType::get, kRecordsPath, {}, {{"x-kexo-Client-Context", std::nullopt}}};
    // The same for UpdateRecords: a JSON content type, the full patch body and, as no client
    // context is set, no context header.
    const Sent updateSent{
        HTTPMethodType::post,
        kDatasetPath,
        {},
        {{"Content-Type", "application/json"}, {"x-kexo-Client-Context", std::nullopt}},
        kPatchBody};

    return {
        // What is sent.
        {"ListRecords with only its labels: a GET ending in /records, no query at all",
         records(),
         {answer(200, "")},
         Sent{
             HTTPMethodType::get,
             kRecordsPath,
             {},
             {{"Content-Type", std::nullopt}, {"Content-Length", std::nullopt}, {"x-kexo-user-agent", std::nullopt}}},
         emptyListOutput},
        {"ListRecords with every field: the query in order, a sync count of 0 as \"0\", + and = encoded",
         everything,
         {answer(
             200,
             R"({"Count": 2, "DatasetDeletedAfterRequestedSyncCount": true, "DatasetExists": true,)"
             R"( "DatasetSyncCount": 7, "LastModifiedBy": "dev-a", "MergedDatasetNames": ["m1", "m2"],)"
             R"( "NextToken": "nt", "SyncSessionToken": "sst", "Ignored": 1, "Records": [{"Key": "k1", "Value": "v1",)"
             R"( "SyncCount": 6, "LastModifiedDate": 1700000000.5, "DeviceLastModifiedDate": "12",)"
             R"( "LastModifiedBy": "dev-a"}]})")},
         Sent{
             HTTPMethodType::get,
             kRecordsPath,
             {{"syncSessionToken", "s%2Bt%3D"}, {"nextToken", "n1"}, {"lastSyncCount", "0"}, {"maxResults", "25"}}},
         gives<ListRecordsOutput>([](const ListRecordsOutput &out) {
             // The scripted answer also holds a member "Ignored", so these checks show that an
             // unknown member does not fail the read.
             EXPECT_EQ(out.count, 2);
             EXPECT_TRUE(out.datasetDeletedAfterRequestedSyncCount);
             EXPECT_TRUE(out.datasetExists);
             EXPECT_EQ(out.datasetSyncCount, 7);
             EXPECT_EQ(out.lastModifiedBy, "dev-a");
             EXPECT_EQ(out.mergedDatasetNames, (std::vector<std::string>{"m1", "m2"}));
             EXPECT_EQ(out.nextToken, "nt");
             EXPECT_EQ(out.syncSessionToken, "sst");
             // Stops the check when the list is absent, before it is dereferenced; the size
             // assertion does the same for front().
             ASSERT_TRUE(out.records);
             ASSERT_EQ(out.records->size(), 1U);
             const types::Record &r = out.records->front();
             EXPECT_EQ(r.key, "k1");
             EXPECT_EQ(r.value, "v1");
             EXPECT_EQ(r.syncCount, 6);
             // The two dates arrive in different JSON forms, this one as the number 1700000000.5
             // and the device's as the string "12". Both must be read as seconds.
             EXPECT_EQ(r.lastModifiedDate, at(1700000000.5));
             EXPECT_EQ(r.deviceLastModifiedDate, at(12));
             EXPECT_EQ(r.lastModifiedBy, "dev-a");
         })},
        {"an empty text is present: its item goes with an empty value",
         emptyToken,
         {answer(200, "{}")},
         Sent{HTTPMethodType::get, kRecordsPath, {{"nextToken", ""}}},
         emptyListOutput},
        {"UpdateRecords without a client context: a POST to the dataset, JSON body, no context header",
         update(),
         {answer(200, R"({"Records": [{"Key": "k", "Value": "v", "SyncCount": 4}]})")},
         updateSent,
         gives<UpdateRecordsOutput>([](const UpdateRecordsOutput &out) {
             // The list is optional, so its presence is asserted before it is dereferenced.
             ASSERT_TRUE(out.records);
             ASSERT_EQ(out.records->size(), 1U);
             EXPECT_EQ(out.records->front().syncCount, 4);
         })},
        {"UpdateRecords with a client context: the header carries it unchanged",
         withContext("eyJ+/= a%20"),
         {answer(200, "{}")},
         Sent{HTTPMethodType::post, kDatasetPath, {}, {{"x-kexo-Client-Context", "eyJ+/= a%20"}}, kPatchBody},
         gives<UpdateRecordsOutput>([](const UpdateRecordsOutput &out) { EXPECT_FALSE(out.records); })},
        {"UpdateRecords with an empty patch list sends an empty array",
         patches(std::vector<types::RecordPatch>{}),
         {answer(200, "")},
         Sent{
             HTTPMethodType::post,
             kDatasetPath,
             {},
             {},
             R"({"DeviceId": "dev1", "RecordPatches": [], "SyncSessionToken": "s1"})"},
         gives<UpdateRecordsOutput>([](const UpdateRecordsOutput &out) { EXPECT_FALSE(out.records); })},
        {"UpdateRecords without patches leaves the member out",
         patches(std::nullopt),
         {answer(200, "")},
         Sent{HTTPMethodType::post, kDatasetPath, {}, {}, R"({"DeviceId": "dev1", "SyncSessionToken": "s1"})"},
         gives<UpdateRecordsOutput>([](const UpdateRecordsOutput &) {})},

        // Refused before anything is sent.
        {"an absent label, the others present", noIdentity, {}, std::nullopt, pathFailure("nil")},
        {"an absent first label of UpdateRecords", noPool, {}, std::nullopt, pathFailure("nil")},
        {"an empty pool id", records(""), {}, std::nullopt, pathFailure("empty")},
        {"an empty identity id", update("p1", ""), {}, std::nullopt, pathFailure("empty")},
        {"an empty dataset name", update("p1", "i1", ""), {}, std::nullopt, pathFailure("empty")},
        {"a client context holding CR LF", withContext("a\r\nX-Evil: 1"), {}, std::nullopt, invalidHeader()},
        {"a client context holding LF", withContext("a\nb"), {}, std::nullopt, invalidHeader()},
        {"a client context holding NUL", withContext(std::string("a\0b", 3)), {}, std::nullopt, invalidHeader()},

        // Statuses.
        {"204 goes to the output reader", records(), {answer(204, "")}, listSent, emptyListOutput},
        {"300 goes to the error dispatcher",
         records(),
         {errorCode("InvalidParameter", 300)},
         listSent,
         modeled<InvalidParameterException>("m1", "m1")},
        {"404 goes to the error dispatcher",
         update(),
         {errorCode("ResourceNotFound", 404)},
         updateSent,
         modeled<ResourceNotFoundException>("m1", "m1")},

        // The dispatchers.
        {"NotAuthorizedError with a message",
         records(),
         {errorCode("NotAuthorizedError")},
         listSent,
         modeled<NotAuthorizedException>("m1", "m1")},
        {"NotAuthorized is not a code of the table",
         records(),
         {errorCode("NotAuthorized")},
         listSent,
         unknown("NotAuthorized")},
        {"\"Message\" alone: the property empty, the message taken",
         update(),
         {answer(400, R"({"code": "ResourceConflict", "Message": "M2"})")},
         updateSent,
         modeled<ResourceConflictException>("", "M2")},
        {"a ':' suffix in the error-type header",
         update(),
         {answer(500, "{}", {{"X-Kexon-Errortype", "InternalError:http://internal/"}})},
         withAttempts(updateSent, 3),
         fails<InternalErrorException>([](const InternalErrorException &error) {
             EXPECT_EQ(InternalErrorException::fault, clientruntime::ErrorFault::server);
             // The body "{}" has no message, and the property then is an empty string.
             EXPECT_EQ(error.properties.message, "");
         })},
        {"a namespace before '#' in \"__type\"",
         records(),
         {answer(500, R"({"__type": "ostrel.sync#InternalError", "message": "m3"})")},
         withAttempts(listSent, 3),
         modeled<InternalErrorException>("m3", "m3")},
        {"the message header over the body's, the request id from its header",
         update(),
         {answer(
             429,
             R"({"code": "LimitExceeded", "message": "body text"})",
             {{"x-kexon-error-message", "header text"}, {"x-kexo-request-id", "req-9"}})},
         updateSent,
         modeled<LimitExceededException>("body text", "header text", "req-9")},
        {"LimitExceeded is not a code of ListRecords",
         records(),
         {errorCode("LimitExceeded")},
         listSent,
         unknown("LimitExceeded")},
        {"a code differing in letter case only",
         update(),
         {errorCode("resourceConflict")},
         updateSent,
         unknown("resourceConflict")},
        {"no code at all",
         records(),
         {answer(400, "")},
         listSent,
         fails<clientruntime::BaseErrorDecodeError>([](const clientruntime::BaseErrorDecodeError &error) {
             // With neither a code in the body nor an error-type header there is nothing to look
             // up, so the call ends with a decode error and not with an unknown service error.
             EXPECT_EQ(error.errorCase(), clientruntime::BaseErrorDecodeError::Case::missingRequiredData);
         })},

        // The readers' failures.
        {"a null element of Records fails the read",
         records(),
         {answer(200, R"({"Records": [null]})")},
         listSent,
         readerFailure()},
        {"a number among MergedDatasetNames fails the read",
         records(),
         {answer(200, R"({"MergedDatasetNames": ["a", 1]})")},
         listSent,
         readerFailure()},
        {"a null element of UpdateRecords' Records fails the read",
         update(),
         {answer(200, R"({"Records": [{"Key": "k"}, null]})")},
         updateSent,
         readerFailure()},
    };
}

// Joins the expected items as name=value with '&' between them, so a mismatch in order, count or
// value shows up as one readable difference. Nothing is encoded here; values are taken as they
// stand.
std::string queryText(const std::vector<std::pair<std::string, std::string>> &items) {
    std::string text;
    for (const auto &[name, value] : items) {
        text += (text.empty() ? "" : "&") + name + "=" + value;
    }
    return text;
}

std::string queryText(const std::vector<clientruntime::URIQueryItem> &items) {
    std::string text;
    for (const auto &item : items) {
        text += (text.empty() ? "" : "&") + item.name + "=" + item.value.value_or("<none>");
    }
    return text;
}

// Declared ahead because the test below calls it before its definition.
void runCase(const Case &c);

// The work sits in a separate function because a failed ASSERT returns only from the function it
// is in: one broken case ends early and the rest still run. The trace adds the case's name to each
// failure.
TEST(RecordOperations, EachCaseSendsWhatItShouldAndEndsAsItShould) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        runCase(c);
    }
}

// Runs one row in order: prepare the environment, call the client, compare the first request, then
// judge the outcome. A fresh engine and client per case keep requests from leaking into the next
// count.
void runCase(const Case &c) {
    {
        // Declared first so that it is in place before the settings and the client are made and is
        // destroyed after them.
        Home home;
        // Shared with the client's settings, so the test can still ask it afterwards what was
        // sent.
        auto engine = std::make_shared<FakeEngine>(c.script);
        const OstrelSyncClient client(OstrelSyncClientConfiguration::make(settingsOver(engine)));
        const Outcome outcome = call(client, c.input);
        const std::vector<SentRequest> sent = engine->sent();
        if (!c.sent) {
            // A refused input must not reach the engine at all; the error itself is judged by
            // check below.
            EXPECT_TRUE(sent.empty());
        } else {
            // Counts retries too: an InternalError case expects 3 requests, the others 1. It must
            // be an assertion, since front() on an empty list is undefined.
            ASSERT_EQ(sent.size(), c.sent->attempts);
            const clientruntime::HTTPRequest &request = *sent.front().request;
            EXPECT_EQ(request.method(), c.sent->method);
            EXPECT_EQ(request.host(), "ostrel-sync.us-east-1.tazucloud.com");
            EXPECT_EQ(request.path(), c.sent->path);
            // Compares the values as the request holds them, already encoded, and in order.
            EXPECT_EQ(queryText(request.queryItems()), queryText(c.sent->query));
            EXPECT_TRUE(request.headers().value("kexo-sdk-invocation-id"));
            EXPECT_TRUE(request.headers().value("User-Agent"));
            const std::optional<std::string> authorization = request.headers().value("Authorization");
            ASSERT_TRUE(authorization);
            // The Authorization value must name the region and the signing service side by side.
            EXPECT_NE(authorization->find("/us-east-1/ostrel-sync/"), std::string::npos) << *authorization;
            for (const auto &[name, value] : c.sent->headers) {
                // Both sides may be absent, so one comparison covers both kinds of entry: a text
                // must match exactly, and nullopt passes only when the header is missing.
                EXPECT_EQ(request.headers().value(name), value) << name;
            }
            if (c.sent->body) {
                EXPECT_TRUE(sameJSON(bytes(sent.front().body), *c.sent->body));
                // Measured against the bytes really sent, not the expected text, because the two
                // may differ in spacing while being the same JSON.
                EXPECT_EQ(request.headers().value("Content-Length"), std::to_string(sent.front().body.size()));
            } else {
                EXPECT_EQ(sent.front().body, "");
            }
        }
        // Runs for refused inputs as well, but is skipped when an assertion above has already
        // ended the case.
        c.check(outcome);
    }
}

// Labels and query values percent-encoded as Python's quote(s, safe="-_.~") does: ASCII letters, digits and "-._~"
// kept, every other byte of the UTF-8 form as %XX.
TEST(RecordOperations, LabelsAndQueryValuesAreQuotedAsPythonQuotesThem) {
    // Covers a slash and a space, a colon, plus and equals, two- and three-byte UTF-8 sequences,
    // and characters that stay as they are. For example "a/b c" becomes "a%2Fb%20c" and the bytes
    // C3 A9 become "%C3%A9". No sample is empty, since an empty label is refused before sending.
    const std::vector<std::string> samples{"a/b c", "p1:a", "+=", "\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac", "Az09-._~"};
    std::string input;
    for (const std::string &s : samples) {
        // Hex keeps each sample on one plain ASCII line, so its spaces survive the script's
        // strip() and non-ASCII bytes do not depend on the encoding Python opens the file with.
        input += testsupport::hexEncoded(s) + "\n";
    }
    // The safe argument replaces quote's default, which would leave '/' unencoded.
    const testsupport::PythonResult python = testsupport::runPython(
        "import sys, urllib.parse\n"
        "for line in open(sys.argv[1]):\n"
        "    print(urllib.parse.quote(bytes.fromhex(line.strip()).decode('utf-8'), safe='-_.~'))\n",
        input);
    ASSERT_EQ(python.status, 0);
    std::istringstream lines(python.out);
    // Walks the samples in the order they were written, taking one output line for each, so line
    // and sample stay paired.
    for (const std::string &s : samples) {
        std::string quoted;
        ASSERT_TRUE(std::getline(lines, quoted));
        SCOPED_TRACE(quoted);
        Home home;
        // No answer is scripted because only the request matters here; the result of the call is
        // discarded.
        auto engine = std::make_shared<FakeEngine>();
        const OstrelSyncClient client(OstrelSyncClientConfiguration::make(settingsOver(engine)));
        // The same sample fills all three labels and the token, so one request checks the path and
        // the query encoding together.
        ListRecordsInput in = records(s, s, s);
        in.nextToken = s;
        (void)call(client, in);
        // Guards front() and shows that the sample was not refused as a label.
        ASSERT_EQ(engine->sent().size(), 1U);
        const clientruntime::HTTPRequest &request = *engine->sent().front().request;
        // An encoded slash inside a label must not add a path segment: "a/b c" as the pool stays
        // the single segment "a%2Fb%20c".
        EXPECT_EQ(
            request.path(), "/identitypools/" + quoted + "/identities/" + quoted + "/datasets/" + quoted + "/records");
        EXPECT_EQ(queryText(request.queryItems()), "nextToken=" + quoted);
    }
}

} // namespace
} // namespace clients::sync::recordstest
