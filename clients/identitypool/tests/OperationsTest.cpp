// The six operations through the client over the in-process engine, each as a row: what it sends (target, path,
// content type, body as parsed JSON), the answer scripted for it and what the caller gets. Then the error
// dispatch's edge cases and every distinct error list, the redacting debug texts, and paging.

#include "clients/identitypool/Errors.h"
#include "clients/identitypool/IdentityPools.h"
#include "clients/identitypool/OstrelIdentityClient.h"

#include "support/Bodies.h"
#include "support/Clients.h"
#include "support/Outcomes.h"
#include "support/Probes.h"
#include "support/clean_environment.h"

#include "sdkruntime/InvalidAccessKeyId.h"
#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "clientruntime/BaseErrorDecodeError.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/ReaderError.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace clients::identitypool::operationstest {
namespace {

using namespace clients::identitypool::testing;
using Home = runtimekit::testsupport::CleanEnvironment;
namespace types = OstrelIdentityClientTypes;
using Logins = std::map<std::string, std::string>;

// Prints an instant as seconds since the epoch, or "-" when absent. The count is a double and
// std::to_string writes six decimals, so 1700000000.25 becomes "1700000000.250000" and the
// expected texts must spell out all six.
std::string seconds(const std::optional<clientruntime::Instant> &value) {
    return value ? std::to_string(value->time_since_epoch().count()) : "-";
}

// One call through the client: what to invoke, the request it must send, the answer the engine
// gives and the resulting text. Success and failure both end up as one string, so a single
// comparison covers either.
struct Row {
    const char *name;
    const char *target;
    // Decides three expectations at once: the signing name in the context, the signing region
    // there, and whether an Authorization header is sent.
    bool isSigned;
    // Type-erased, so operations with different inputs and outputs fit into one table. The client
    // is a parameter because each row gets a fresh one.
    std::function<platform::async::Task<std::string>(const OstrelIdentityClient &)> call;
    // Compared as parsed JSON, so spacing and the order of keys do not matter, but a member that
    // should have been left out does.
    const char *body;
    ScriptedAnswer answer;
    // Either the text built by one of the functions below or, when the call throws, the text
    // describeError makes of the exception.
    std::string want;
    // Requests sent: more when the answer is retried (every one gets the same answer).
    std::size_t attempts = 1;
};

// The input is taken by value and so lives in the coroutine's frame, but the client is only
// referenced and must outlive the returned task. The tests keep to this by waiting for the task
// while the client is still in scope. The other call functions below work the same way.
platform::async::Task<std::string> getId(const OstrelIdentityClient &client, GetIdInput input) {
    platform::async::Task<GetIdOutput> call = client.getId(std::move(input));
    GetIdOutput out = co_await std::move(call);
    co_return "id " + text(out.identityId);
}

// Turns the output into text that tells an absent credentials record from one whose members are
// absent. A null record gives "no credentials", while a record holding only an expiration gives
// "key - secret - session - expires ..." with a dash for each missing member.
platform::async::Task<std::string>
credentials(const OstrelIdentityClient &client, GetCredentialsForIdentityInput input) {
    platform::async::Task<GetCredentialsForIdentityOutput> call = client.getCredentialsForIdentity(std::move(input));
    GetCredentialsForIdentityOutput out = co_await std::move(call);
    std::string result = "id " + text(out.identityId);
    if (out.credentials) {
        result += " key " + text(out.credentials->accessKeyId) + " secret " + text(out.credentials->secretKey) +
                  " session " + text(out.credentials->sessionToken) + " expires " +
                  seconds(out.credentials->expiration);
    } else {
        result += " no credentials";
    }
    co_return result;
}

platform::async::Task<std::string> openIdToken(const OstrelIdentityClient &client, GetOpenIdTokenInput input) {
    platform::async::Task<GetOpenIdTokenOutput> call = client.getOpenIdToken(std::move(input));
    GetOpenIdTokenOutput out = co_await std::move(call);
    co_return "id " + text(out.identityId) + " token " + text(out.token);
}

platform::async::Task<std::string>
developerToken(const OstrelIdentityClient &client, GetOpenIdTokenForDeveloperIdentityInput input) {
    platform::async::Task<GetOpenIdTokenForDeveloperIdentityOutput> call =
        client.getOpenIdTokenForDeveloperIdentity(std::move(input));
    GetOpenIdTokenForDeveloperIdentityOutput out = co_await std::move(call);
    co_return "id " + text(out.identityId) + " token " + text(out.token);
}

// The output has nothing to print, but it is still awaited, since that is where a failed call
// throws. The text "deleted" is therefore reached only on success.
platform::async::Task<std::string> deletePool(const OstrelIdentityClient &client, DeleteIdentityPoolInput input) {
    platform::async::Task<DeleteIdentityPoolOutput> call = client.deleteIdentityPool(std::move(input));
    (void)co_await std::move(call);
    co_return "deleted";
}

// Keeps an absent list apart from an empty one: without the member the text is "pools absent next
// -", with an empty array it is "pools next -". An element without members stays in the list and
// prints as "-/-", so dropped elements would show.
platform::async::Task<std::string> listPools(const OstrelIdentityClient &client, ListIdentityPoolsInput input) {
    platform::async::Task<ListIdentityPoolsOutput> call = client.listIdentityPools(std::move(input));
    ListIdentityPoolsOutput out = co_await std::move(call);
    std::string result = "pools";
    if (out.identityPools) {
        for (const auto &pool : *out.identityPools) {
            result += " " + text(pool.identityPoolId) + "/" + text(pool.identityPoolName);
        }
    } else {
        result += " absent";
    }
    co_return result + " next " + text(out.nextToken);
}

// Binds one of the call functions above to its input and leaves the client open, which gives the
// shape Row::call needs. Input is deduced from both arguments, so the input's type must be exactly
// the one the function takes.
template <typename Input>
std::function<platform::async::Task<std::string>(const OstrelIdentityClient &)>
with(platform::async::Task<std::string> (*operation)(const OstrelIdentityClient &, Input), Input input) {
    // The lambda is not a coroutine itself. It passes a copy of the input to one, so the returned
    // task does not depend on the lambda's captures, and a row can be called more than once.
    return [operation, input](const OstrelIdentityClient &client) { return operation(client, input); };
}

// The exact X-Kexo-Target values. The operation is capitalised here, unlike the lower-case first
// letter of the name in the client's context.
const char *const kGetId = "TazuOstrelIdentityService.GetId";
const char *const kCredentials = "TazuOstrelIdentityService.GetCredentialsForIdentity";
const char *const kOpenId = "TazuOstrelIdentityService.GetOpenIdToken";
const char *const kDeveloper = "TazuOstrelIdentityService.GetOpenIdTokenForDeveloperIdentity";
const char *const kDelete = "TazuOstrelIdentityService.DeleteIdentityPool";
const char *const kList = "TazuOstrelIdentityService.ListIdentityPools";

// The table is built once, on the first call, and handed out by reference. An answer is a status,
// a body and headers. "modeled" in an expected text means the code is on that operation's error
// list and "unknown" that it is not. Retrying is decided apart from that: LimitExceededException
// is unknown to credentials and delete and still takes three attempts, while
// ResourceConflictException, just as unknown to list, takes one. Inputs set to zero or to an empty
// map must appear in the body; unset ones must not.
const std::vector<Row> &rows() {
    static const std::vector<Row> rows = {
        {"getId with only the pool id",
         kGetId,
         false,
         with(getId, GetIdInput{.identityPoolId = "eu:p1"}),
         R"({"IdentityPoolId": "eu:p1"})",
         {200, R"({"IdentityId": "eu:i1", "Other": 1})", {}},
         "id eu:i1"},
        {"getId with everything",
         kGetId,
         false,
         with(getId, GetIdInput{.accountId = "1234", .identityPoolId = "eu:p1", .logins = Logins{{"a.test", "t"}}}),
         R"({"AccountId": "1234", "IdentityPoolId": "eu:p1", "Logins": {"a.test": "t"}})",
         {200, R"({"IdentityId": "eu:i1"})", {}},
         "id eu:i1"},
        {"getId: an identity id that is a number is absent",
         kGetId,
         false,
         with(getId, GetIdInput{}),
         "{}",
         {200, R"({"IdentityId": 7})", {}},
         "id -"},
        {"getId: an empty body and one that is not JSON read as no members",
         kGetId,
         false,
         with(getId, GetIdInput{}),
         "{}",
         {200, "not json", {}},
         "id -"},
        {"getId answered with a code it does not list",
         kGetId,
         false,
         with(getId, GetIdInput{}),
         "{}",
         {400, R"({"__type": "InvalidIdentityPoolConfigurationException", "Message": "m"})", {}},
         "unknown InvalidIdentityPoolConfigurationException m"},
        {"credentials with empty logins send an empty object",
         kCredentials,
         false,
         with(credentials, GetCredentialsForIdentityInput{.identityId = "eu:i1", .logins = Logins{}}),
         R"({"IdentityId": "eu:i1", "Logins": {}})",
         {200,
          R"({"IdentityId": "eu:i1", "Credentials": {"AccessKeyId": "AK", "SecretKey": "SK", "SessionToken": "ST", "Expiration": 1700000000.25}})",
          {}},
         "id eu:i1 key AK secret SK session ST expires 1700000000.250000"},
        {"credentials with a role and without logins",
         kCredentials,
         false,
         with(credentials, GetCredentialsForIdentityInput{.customRoleZerna = "zrn:role", .identityId = "eu:i1"}),
         R"({"CustomRoleZerna": "zrn:role", "IdentityId": "eu:i1"})",
         {200, R"({"IdentityId": "eu:i1", "Credentials": {"Expiration": "1700000000"}})", {}},
         "id eu:i1 key - secret - session - expires 1700000000.000000"},
        {"credentials null: absent, the identity still read",
         kCredentials,
         false,
         with(credentials, GetCredentialsForIdentityInput{}),
         "{}",
         {200, R"({"IdentityId": "eu:i1", "Credentials": null})", {}},
         "id eu:i1 no credentials"},
        {"an ISO 8601 expiration is absent and the call succeeds",
         kCredentials,
         false,
         with(credentials, GetCredentialsForIdentityInput{}),
         "{}",
         {200, R"({"Credentials": {"AccessKeyId": "AK", "Expiration": "2026-12-19T16:00:00Z"}})", {}},
         "id - key AK secret - session - expires -"},
        {"credentials answered LimitExceededException, not on its list",
         kCredentials,
         false,
         with(credentials, GetCredentialsForIdentityInput{}),
         "{}",
         {400, R"({"__type": "LimitExceededException"})", {}},
         "unknown LimitExceededException -",
         3},
        {"credentials answered a listed code",
         kCredentials,
         false,
         with(credentials, GetCredentialsForIdentityInput{}),
         "{}",
         {400, R"({"__type": "InvalidIdentityPoolConfigurationException", "Message": "bad"})", {}},
         "modeled InvalidIdentityPoolConfigurationException bad"},
        {"an OpenID token",
         kOpenId,
         false,
         with(openIdToken, GetOpenIdTokenInput{.identityId = "eu:i1", .logins = Logins{{"a.test", "t"}}}),
         R"({"IdentityId": "eu:i1", "Logins": {"a.test": "t"}})",
         {200, R"({"IdentityId": "eu:i1", "Token": "tok"})", {}},
         "id eu:i1 token tok"},
        {"a developer token with a zero duration and tags",
         kDeveloper,
         true,
         with(
             developerToken,
             GetOpenIdTokenForDeveloperIdentityInput{
                 .identityPoolId = "eu:p1", .principalTags = Logins{{"k", "v"}}, .tokenDuration = 0}),
         R"({"IdentityPoolId": "eu:p1", "PrincipalTags": {"k": "v"}, "TokenDuration": 0})",
         {200, R"({"IdentityId": "eu:i2", "Token": "tok2"})", {}},
         "id eu:i2 token tok2"},
        {"a developer token without a duration sends none",
         kDeveloper,
         true,
         with(developerToken, GetOpenIdTokenForDeveloperIdentityInput{.identityId = "eu:i2"}),
         R"({"IdentityId": "eu:i2"})",
         {400, R"({"__type": "DeveloperUserAlreadyRegisteredException"})", {}},
         "modeled DeveloperUserAlreadyRegisteredException -"},
        {"delete: any success body is the empty output",
         kDelete,
         true,
         with(deletePool, DeleteIdentityPoolInput{.identityPoolId = "eu:p1"}),
         R"({"IdentityPoolId": "eu:p1"})",
         {200, "not json at all", {}},
         "deleted"},
        {"delete answered ResourceNotFoundException",
         kDelete,
         true,
         with(deletePool, DeleteIdentityPoolInput{}),
         "{}",
         {400, R"({"__type": "ResourceNotFoundException", "message": "no pool"})", {}},
         "modeled ResourceNotFoundException no pool"},
        {"delete answered LimitExceededException, not on its list",
         kDelete,
         true,
         with(deletePool, DeleteIdentityPoolInput{}),
         "{}",
         {400, R"({"__type": "LimitExceededException"})", {}},
         "unknown LimitExceededException -",
         3},
        {"list with a zero page size",
         kList,
         true,
         with(listPools, ListIdentityPoolsInput{.maxResults = 0}),
         R"({"MaxResults": 0})",
         {200,
          R"({"IdentityPools": [{"IdentityPoolId": "p1", "IdentityPoolName": "one"}, {}, {"IdentityPoolName": 3}], "NextToken": "n2"})",
          {}},
         "pools p1/one -/- -/- next n2"},
        {"list: an empty array is present and empty",
         kList,
         true,
         with(listPools, ListIdentityPoolsInput{.maxResults = 5, .nextToken = "n1"}),
         R"({"MaxResults": 5, "NextToken": "n1"})",
         {200, R"({"IdentityPools": []})", {}},
         "pools next -"},
        {"list: an object in place of the array is absent",
         kList,
         true,
         with(listPools, ListIdentityPoolsInput{}),
         "{}",
         {200, R"({"IdentityPools": {"IdentityPoolId": "p1"}})", {}},
         "pools absent next -"},
        {"list: an empty body",
         kList,
         true,
         with(listPools, ListIdentityPoolsInput{}),
         "{}",
         {200, "", {}},
         "pools absent next -"},
        {"list: a null element fails the whole call",
         kList,
         true,
         with(listPools, ListIdentityPoolsInput{}),
         "{}",
         {200, R"({"IdentityPools": [{"IdentityPoolId": "p1"}, null]})", {}},
         "requiredValueNotPresent"},
        {"list answered ResourceConflictException, not on its list",
         kList,
         true,
         with(listPools, ListIdentityPoolsInput{}),
         "{}",
         {400, R"({"__type": "ResourceConflictException"})", {}},
         "unknown ResourceConflictException -"},
    };
    return rows;
}

// For each row builds a fresh engine, journal and client, runs the call, then checks the resulting
// text, the first request sent and the context the interceptor saw. Expected failures go through
// the same request checks as successes.
TEST(Operations, OneRowPerCall) {
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.name);
        Home::clean();
        // The test keeps its own pointer to the engine, because the requests are read back from it
        // after the call.
        auto engine = std::make_shared<FakeEngine>(std::vector<ScriptedAnswer>{row.answer});
        auto journal = std::make_shared<Journal>();
        OstrelIdentityClientConfiguration::Settings settings = settingsOver(engine);
        // The probe notes the contexts it sees in the journal. That is the test's way to the
        // signing properties, which are not part of the request itself.
        settings.interceptorProviders = {{std::make_shared<ProbeProvider>("probe", journal)}};
        const OstrelIdentityClient client(OstrelIdentityClientConfiguration::make(std::move(settings)));
        std::string got;
        try {
            got = platform::async::syncWait(row.call(client));
        } catch (...) {
            // An exception becomes text instead of ending the test, so the request checks below
            // also run for rows that expect an error.
            got = describeError(std::current_exception());
        }
        EXPECT_EQ(got, row.want);
        const std::vector<SentRequest> all = engine->sent();
        // Must be an ASSERT, since all[0] is read next. It leaves the whole test function, so the
        // rows after a failing one do not run.
        ASSERT_EQ(all.size(), row.attempts) << "a throttling code is retried, others are not";
        // Only the first attempt is looked at in detail. For a retried row the later ones are just
        // counted.
        const SentRequest &sent = all[0];
        EXPECT_EQ(sent.request->method(), clientruntime::HTTPMethodType::post);
        EXPECT_EQ(sent.request->destination().path(), "/");
        EXPECT_EQ(sent.request->headers().values("X-Kexo-Target"), std::vector<std::string>{row.target});
        EXPECT_EQ(sent.request->headers().value("Content-Type"), "application/x-kexo-json-1.1");
        EXPECT_TRUE(sameJSON(bytes(sent.body), row.body));
        // The unsigned operations' context holds no signing name or region.
        ASSERT_FALSE(journal->contexts.empty());
        // The assertion before this makes the index valid. As with the requests, the first entry
        // stands for the row.
        const clientruntime::Context &context = *journal->contexts[0];
        EXPECT_EQ(
            clientruntime::signingName(context),
            row.isSigned ? std::optional<std::string>("ostrel-identity") : std::nullopt);
        EXPECT_EQ(
            clientruntime::signingRegion(context),
            row.isSigned ? std::optional<std::string>("us-east-1") : std::nullopt);
        // An absent header and an empty one both become "", so an unsigned row accepts either.
        const std::string authorization = sent.request->headers().value("Authorization").value_or("");
        if (row.isSigned) {
            // Matches only the part that names region, service and terminator, so the test need
            // not know what stands before it or the signature that follows.
            EXPECT_NE(authorization.find("/us-east-1/ostrel-identity/tazu4_request"), std::string::npos)
                << authorization;
        } else {
            EXPECT_EQ(authorization, "");
        }
    }
}

// Expiration values no instant can hold read as absent, the rest of the answer as it is, and the call succeeds.
TEST(Operations, ExpirationsOutOfRangeAreAbsent) {
    // All five cases share this text. The identity and the access key must survive, which shows
    // that only the expiration is given up and not the record around it.
    const std::string held = "id eu:i1 key AK secret - session - expires -";
    // The quotes inside the raw strings belong to the JSON: the first four are strings, the last
    // is a bare number. 1e400 is beyond the largest double, about 1.8e308, so it cannot be held in
    // either form.
    const std::pair<const char *, std::string> cases[] = {
        {R"("inf")", held},
        {R"("nan")", held},
        {R"("-inf")", held},
        {R"("1e400")", held},
        {"1e400", held},
    };
    for (const auto &[expiration, want] : cases) {
        SCOPED_TRACE(expiration);
        Home::clean();
        // The expiration is pasted in as raw JSON, without quoting it here, so that one template
        // serves both strings and numbers.
        const std::string body =
            std::string(R"({"IdentityId": "eu:i1", "Credentials": {"AccessKeyId": "AK", "Expiration": )") + expiration +
            "}}";
        auto engine = std::make_shared<FakeEngine>(std::vector<ScriptedAnswer>{{200, body, {}}});
        const OstrelIdentityClient client(OstrelIdentityClientConfiguration::make(settingsOver(engine)));
        // Nothing is caught here: a reader that threw on such a value would fail the test, where
        // the table above would have turned the exception into text.
        EXPECT_EQ(platform::async::syncWait(credentials(client, GetCredentialsForIdentityInput{})), want);
    }
}

// Feeds responses straight into getId's error dispatcher, without a client, an engine or retries.
// The codes expected as "modeled" are all on getId's own list, so a result of "unknown" comes from
// how the code was read and not from the operation.
TEST(ErrorDispatch, EdgeCases) {
    struct Case {
        const char *name;
        std::string body;
        std::map<std::string, std::string> headers;
        std::string want;
    };
    const Case cases[] = {
        {"namespace and suffix around the code",
         R"({"__type": "ns.v1#NotAuthorizedException:http://x"})",
         {},
         "modeled NotAuthorizedException -"},
        {"two #: only the first is cut",
         R"({"__type": "a#b#NotAuthorizedException"})",
         {},
         "unknown b#NotAuthorizedException -"},
        {"white space and a line break trimmed",
         "{\"__type\": \" ResourceNotFoundException\\n\"}",
         {},
         "modeled ResourceNotFoundException -"},
        {"letter case is not folded",
         R"({"__type": "resourcenotfoundexception"})",
         {},
         "unknown resourcenotfoundexception -"},
        {"the header over the body",
         R"({"__type": "NotAuthorizedException"})",
         {{"x-kexon-errortype", "ResourceNotFoundException"}},
         "modeled ResourceNotFoundException -"},
        {"code over __type",
         R"({"code": "NotAuthorizedException", "__type": "ResourceNotFoundException"})",
         {},
         "modeled NotAuthorizedException -"},
        {"an empty header is an empty code",
         R"({"__type": "NotAuthorizedException"})",
         {{"X-Kexon-Errortype", ""}},
         "unknown  -"},
        {"Message is the message",
         R"({"__type": "NotAuthorizedException", "Message": "M", "message": "m"})",
         {},
         "modeled NotAuthorizedException M"},
        {"InvalidAccessKeyId is the runtime's own",
         R"({"__type": "InvalidAccessKeyId", "Message": "bad key"})",
         {},
         "InvalidAccessKeyId bad key"},
        {"no code at all", "{}", {}, "missingRequiredData"},
        {"an empty body", "", {}, "missingRequiredData"},
        {"a body that is not JSON", "<html>", {}, "missingRequiredData"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The status stays at 400 throughout, so any difference between the cases comes from the
        // body and the headers.
        EXPECT_EQ(dispatched(&GetIdOutput::httpError, 400, c.body, c.headers), c.want);
    }
}

// Shows where the texts of an error come from. The body carries both "message" and "Message" with
// different values, so a mix-up between properties.message and message() would be seen.
TEST(ErrorDispatch, MessagesAndRequestIds) {
    // Kept in a variable because the error must later give back this same response.
    const auto response_ = response(
        400,
        R"({"__type": "ns#ResourceNotFoundException", "message": "lower", "Message": "upper"})",
        {{"x-kexo-request-id", "req-h"}});
    // httpError hands the error back as an exception_ptr and does not throw it. Rethrowing lets
    // the catch clause check the concrete type; an error of another type passes the clause by and
    // fails the test.
    const std::exception_ptr modeled = platform::async::syncWait(DeleteIdentityPoolOutput::httpError(response_));
    try {
        std::rethrow_exception(modeled);
    } catch (const ResourceNotFoundException &e) {
        EXPECT_EQ(e.properties.message, "lower");
        EXPECT_EQ(e.message(), "upper");
        EXPECT_EQ(e.requestID(), std::nullopt) << "a modeled error takes no header";
        EXPECT_EQ(e.httpResponse(), response_);
    }
    const std::exception_ptr unknown = platform::async::syncWait(
        DeleteIdentityPoolOutput::httpError(response(400, R"({"__type": "Other"})", {{"x-kexo-request-id", "req-h"}})));
    try {
        std::rethrow_exception(unknown);
    } catch (const sdkruntime::UnknownTazuHTTPServiceError &e) {
        // In contrast to the modeled error above, the unknown one does take its request id from
        // the response header.
        EXPECT_EQ(e.requestID(), "req-h");
    }
    // An error made by hand, with no response behind it: the text goes into properties.message,
    // and message() stays empty because no body was read.
    const ResourceNotFoundException made("text");
    EXPECT_EQ(made.properties.message, "text");
    EXPECT_EQ(made.message(), std::nullopt);
    EXPECT_EQ(static_cast<int>(made.httpResponse()->statusCode()), 102);
}

// Each distinct list once: every code on it gives its own type, and a modeled code off it the unknown error.
TEST(ErrorDispatch, EveryListCodeByCode) {
    // One operation's dispatcher, every code it must recognise, and one it must not. offList has
    // to be a code that is modeled for some other operation; a made-up name would be unknown
    // everywhere and prove nothing about this list.
    struct List {
        const char *name;
        Dispatcher dispatcher;
        std::vector<std::string> codes;
        std::string offList;
    };
    // The lists differ in few places. LimitExceededException is on getId's list only,
    // InvalidIdentityPoolConfigurationException only on that of the credentials, and
    // DeveloperUserAlreadyRegisteredException only on that of the developer token. Adding a code
    // to an operation may mean choosing another offList here.
    const List lists[] = {
        {"getId",
         &GetIdOutput::httpError,
         {"ExternalServiceException",
          "InternalErrorException",
          "InvalidParameterException",
          "LimitExceededException",
          "NotAuthorizedException",
          "ResourceConflictException",
          "ResourceNotFoundException",
          "TooManyRequestsException"},
         "InvalidIdentityPoolConfigurationException"},
        {"getCredentialsForIdentity",
         &GetCredentialsForIdentityOutput::httpError,
         {"ExternalServiceException",
          "InternalErrorException",
          "InvalidIdentityPoolConfigurationException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceConflictException",
          "ResourceNotFoundException",
          "TooManyRequestsException"},
         "LimitExceededException"},
        {"getOpenIdToken",
         &GetOpenIdTokenOutput::httpError,
         {"ExternalServiceException",
          "InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceConflictException",
          "ResourceNotFoundException",
          "TooManyRequestsException"},
         "LimitExceededException"},
        {"getOpenIdTokenForDeveloperIdentity",
         &GetOpenIdTokenForDeveloperIdentityOutput::httpError,
         {"DeveloperUserAlreadyRegisteredException",
          "InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceConflictException",
          "ResourceNotFoundException",
          "TooManyRequestsException"},
         "ExternalServiceException"},
        {"deleteIdentityPool and listIdentityPools",
         &ListIdentityPoolsOutput::httpError,
         {"InternalErrorException",
          "InvalidParameterException",
          "NotAuthorizedException",
          "ResourceNotFoundException",
          "TooManyRequestsException"},
         "ResourceConflictException"},
    };
    for (const List &list : lists) {
        SCOPED_TRACE(list.name);
        for (const std::string &code : list.codes) {
            // The body holds nothing but the code, so the message prints as "-".
            EXPECT_EQ(dispatched(list.dispatcher, 400, R"({"__type": ")" + code + R"("})"), "modeled " + code + " -");
        }
        EXPECT_EQ(
            dispatched(list.dispatcher, 400, R"({"__type": ")" + list.offList + R"("})"),
            "unknown " + list.offList + " -");
    }
    // The last entry above goes through the list operation's dispatcher. This sends one unlisted
    // code through delete's own.
    EXPECT_EQ(
        dispatched(&DeleteIdentityPoolOutput::httpError, 400, R"({"__type": "LimitExceededException"})"),
        "unknown LimitExceededException -");
}

// Reads static members of four of the error types, with no object or response involved.
// ConcurrentModificationException is on none of the lists tested above, so this is where its name
// gets checked.
TEST(ErrorTable, ElevenTypes) {
    EXPECT_EQ(InternalErrorException::fault, clientruntime::ErrorFault::server);
    EXPECT_EQ(NotAuthorizedException::fault, clientruntime::ErrorFault::client);
    EXPECT_EQ(ConcurrentModificationException::kTypeName, "ConcurrentModificationException");
    EXPECT_FALSE(TooManyRequestsException::isThrottling);
    EXPECT_FALSE(TooManyRequestsException::isRetryable);
}

// The seven texts, every member set to a marker: the exact text, and no login value, token, secret or session
// token in it.
TEST(DebugTexts, SevenRecordsRedacted) {
    // The second value begins with the first, so the single search for "LOGIN-VALUE" below finds
    // either of them.
    const Logins logins{{"a.test", "LOGIN-VALUE"}, {"b.test", "LOGIN-VALUE-2"}};
    // The part of the text that stands for the logins in four of the cases. The keys are shown and
    // the values are not; the keys come in sorted order because Logins is a std::map.
    const std::string keys = R"([keys: Optional(["a.test", "b.test"]), values: "CONTENT_REDACTED"])";
    struct Case {
        std::string got;
        std::string want;
    };
    // Redacted members come after the plain ones in the text, whatever their place in the struct:
    // Credentials is initialised with secretKey before sessionToken but prints them the other way
    // round. Absent logins still print the redaction mark, with nil for the keys only. Being a map
    // does not make a member secret, as principalTags is printed in full.
    const Case cases[] = {
        {GetIdInput{.accountId = "acc", .identityPoolId = "pool", .logins = logins}.debugDescription(),
         R"(GetIdInput(accountId: Optional("acc"), identityPoolId: Optional("pool"), logins: )" + keys + ")"},
        {GetIdInput{}.debugDescription(),
         R"(GetIdInput(accountId: nil, identityPoolId: nil, logins: [keys: nil, values: "CONTENT_REDACTED"]))"},
        {GetCredentialsForIdentityInput{.customRoleZerna = "role", .identityId = "id", .logins = logins}
             .debugDescription(),
         R"(GetCredentialsForIdentityInput(customRoleZerna: Optional("role"), identityId: Optional("id"), logins: )" +
             keys + ")"},
        {types::Credentials{
             .accessKeyId = "AKID",
             .expiration = clientruntime::Instant(std::chrono::duration<double>(0)),
             .secretKey = "SECRET-KEY",
             .sessionToken = "SESSION-TOKEN"}
             .debugDescription(),
         R"(Credentials(accessKeyId: Optional("AKID"), expiration: Optional(1970-01-01 00:00:00 +0000), sessionToken: "CONTENT_REDACTED", secretKey: "CONTENT_REDACTED"))"},
        {GetOpenIdTokenInput{.identityId = "id", .logins = logins}.debugDescription(),
         R"(GetOpenIdTokenInput(identityId: Optional("id"), logins: )" + keys + ")"},
        {GetOpenIdTokenOutput{.identityId = "id", .token = "OPENID-TOKEN"}.debugDescription(),
         R"(GetOpenIdTokenOutput(identityId: Optional("id"), token: "CONTENT_REDACTED"))"},
        {GetOpenIdTokenForDeveloperIdentityInput{
             .identityId = "id",
             .identityPoolId = "pool",
             .logins = logins,
             .principalTags = Logins{{"tag", "shown"}},
             .tokenDuration = 900}
             .debugDescription(),
         R"(GetOpenIdTokenForDeveloperIdentityInput(identityId: Optional("id"), identityPoolId: Optional("pool"), principalTags: Optional(["tag": "shown"]), tokenDuration: Optional(900), logins: )" +
             keys + ")"},
        {GetOpenIdTokenForDeveloperIdentityOutput{.identityId = "id", .token = "OPENID-TOKEN"}.debugDescription(),
         R"(GetOpenIdTokenForDeveloperIdentityOutput(identityId: Optional("id"), token: "CONTENT_REDACTED"))"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.got, c.want);
        // Does not depend on the expected texts: if one of those were changed to contain a marker,
        // the comparison above would pass and this search would still fail.
        for (const char *secret : {"LOGIN-VALUE", "SECRET-KEY", "SESSION-TOKEN", "OPENID-TOKEN"}) {
            EXPECT_EQ(c.got.find(secret), std::string::npos) << secret << " in " << c.got;
        }
    }
    // The output holding credentials has no text of its own, but its nested record stays redacted.
    const std::string nested =
        describe(GetCredentialsForIdentityOutput{.credentials = types::Credentials{.secretKey = "SECRET-KEY"}});
    // Looks only for the marker, since the outer record's text comes from the generic describe and
    // its exact form is not what matters here.
    EXPECT_EQ(nested.find("SECRET-KEY"), std::string::npos) << nested;
}

// Paging over scripted pages: what each request carried and the pools gathered.
TEST(Paging, Table) {
    // The answers are scripted one per request, and sent lists the body each request must have
    // carried. A case may script more pages than it expects to be fetched.
    struct Case {
        const char *name;
        ListIdentityPoolsInput input;
        std::vector<ScriptedAnswer> pages;
        std::vector<std::string> sent;
        // The ids of the gathered pools joined by blanks or, if any page fails, the text of the
        // error alone.
        std::string want;
    };
    // A page whose NextToken equals the token just sent ends the sequence and is itself dropped:
    // after "t1" is answered with "t1" again, p2 is missing and only p1 remains. An empty token
    // also ends it, but its page counts; p9 is scripted there to show that no second request is
    // made. A page without pools does not end anything as long as it has a new token, so 2, none
    // and 3 pools give five.
    const Case cases[] = {
        {"one page without a token", {}, {{200, R"({"IdentityPools": [{"IdentityPoolId": "p1"}]})", {}}}, {"{}"}, "p1"},
        {"the starting token handed back ends without its page",
         {.nextToken = "t1"},
         {{200, R"({"IdentityPools": [{"IdentityPoolId": "p1"}], "NextToken": "t1"})", {}}},
         {R"({"NextToken": "t1"})"},
         ""},
        {"a later token handed back ends without its page",
         {},
         {{200, R"({"IdentityPools": [{"IdentityPoolId": "p1"}], "NextToken": "t1"})", {}},
          {200, R"({"IdentityPools": [{"IdentityPoolId": "p2"}], "NextToken": "t1"})", {}}},
         {"{}", R"({"NextToken": "t1"})"},
         "p1"},
        {"2, absent and 3 pools give 5, the page size carried",
         {.maxResults = 3},
         {{200, R"({"IdentityPools": [{"IdentityPoolId": "p1"}, {"IdentityPoolId": "p2"}], "NextToken": "t1"})", {}},
          {200, R"({"NextToken": "t2"})", {}},
          {200,
           R"({"IdentityPools": [{"IdentityPoolId": "p3"}, {"IdentityPoolId": "p4"}, {"IdentityPoolId": "p5"}]})",
           {}}},
         {R"({"MaxResults": 3})", R"({"MaxResults": 3, "NextToken": "t1"})", R"({"MaxResults": 3, "NextToken": "t2"})"},
         "p1 p2 p3 p4 p5"},
        {"an empty token ends after its page",
         {},
         {{200, R"({"IdentityPools": [{"IdentityPoolId": "p1"}], "NextToken": ""})", {}},
          {200, R"({"IdentityPools": [{"IdentityPoolId": "p9"}]})", {}}},
         {"{}"},
         "p1"},
        {"an error on page two after page one",
         {},
         {{200, R"({"IdentityPools": [{"IdentityPoolId": "p1"}], "NextToken": "t1"})", {}},
          {400, R"({"__type": "NotAuthorizedException"})", {}}},
         {"{}", R"({"NextToken": "t1"})"},
         "modeled NotAuthorizedException -"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Home::clean();
        auto engine = std::make_shared<FakeEngine>(c.pages);
        // The client is held by a shared_ptr here, as the page sequence keeps a share in it; the
        // next test relies on that.
        const auto client =
            std::make_shared<OstrelIdentityClient>(OstrelIdentityClientConfiguration::make(settingsOver(engine)));
        auto pages = client->listIdentityPoolsPaginated(c.input);
        std::string got;
        try {
            // Walks through all pages and collects their pools before anything is returned. If
            // page two fails, the pools of page one are lost with the exception, which is why that
            // case expects only the error.
            const std::vector<types::IdentityPoolShortDescription> pools =
                platform::async::syncWait(identityPools(pages));
            for (const auto &p : pools) {
                got += (got.empty() ? "" : " ") + text(p.identityPoolId);
            }
        } catch (...) {
            got = describeError(std::current_exception());
        }
        EXPECT_EQ(got, c.want);
        const std::vector<SentRequest> sent = engine->sent();
        // Has to stop the test on a mismatch, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(sent.size(), c.sent.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_TRUE(sameJSON(bytes(sent[i].body), c.sent[i])) << "request " << i;
        }
    }
}

// Lets the only outside pointer to the client go before the first page is fetched, then runs
// through the same sequence twice. Both runs must work, and each must send its own request.
TEST(Paging, TheSequenceHoldsTheClientAndEachIterationStartsAgain) {
    Home::clean();
    // One answer is scripted for two requests; the engine gives it again for the second.
    auto engine = std::make_shared<FakeEngine>(std::vector<ScriptedAnswer>{{200, R"({"IdentityPools": []})", {}}});
    // An optional, so that the sequence can be declared outside the block and filled inside it,
    // where the client exists.
    std::optional<clientruntime::PaginatorSequence<ListIdentityPoolsInput, ListIdentityPoolsOutput>> pages;
    {
        const auto client =
            std::make_shared<OstrelIdentityClient>(OstrelIdentityClientConfiguration::make(settingsOver(engine)));
        pages.emplace(client->listIdentityPoolsPaginated(ListIdentityPoolsInput{.maxResults = 1}));
    }
    // By now the client variable is gone, and the sequence alone keeps the client alive.
    EXPECT_TRUE(platform::async::syncWait(identityPools(*pages)).empty());
    EXPECT_TRUE(platform::async::syncWait(identityPools(*pages)).empty());
    // The page has no NextToken, so each run takes one request. A sequence that remembered its end
    // or its pages would have stopped at one.
    EXPECT_EQ(engine->sent().size(), 2u);
    // Setting the token leaves the other members as they were. This is what carries the page size
    // through all three requests of the paging case with maxResults 3.
    EXPECT_EQ(ListIdentityPoolsInput{.maxResults = 4}.usingPaginationToken("t").maxResults, 4);
}

} // namespace
} // namespace clients::identitypool::operationstest
