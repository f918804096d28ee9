// The dataset, usage, bulk-publish, event, configuration and device operations over the in-process engine: every
// path builder with its labels encoded, absent and empty; one table of what each call sends (method, path, query in
// order, content type, body as parsed JSON) and the output or error it ends with; each error list once.
#include "clients/sync/Errors.h"
#include "clients/sync/OstrelSyncClient.h"

#include "support/Bodies.h"
#include "support/Clients.h"
#include "support/clean_environment.h"

#include "sdkruntime/UnknownTazuHTTPServiceError.h"

#include "clientruntime/HTTPClientError.h"
#include "clientruntime/HTTPMethodType.h"
#include "clientruntime/ReaderError.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

namespace clients::sync::poolstest {
namespace {

using namespace clients::sync::testing;
using Home = runtimekit::testsupport::CleanEnvironment;
using clientruntime::HTTPMethodType;
namespace types = OstrelSyncClientTypes;

using Input = std::variant<
    DeleteDatasetInput,
    DescribeDatasetInput,
    ListDatasetsInput,
    DescribeIdentityPoolUsageInput,
    DescribeIdentityUsageInput,
    ListIdentityPoolUsageInput,
    BulkPublishInput,
    GetBulkPublishDetailsInput,
    GetOstrelEventsInput,
    SetOstrelEventsInput,
    GetIdentityPoolConfigurationInput,
    SetIdentityPoolConfigurationInput,
    RegisterDeviceInput,
    SubscribeToDatasetInput,
    UnsubscribeFromDatasetInput>;
using Output = std::variant<
    std::monostate,
    DeleteDatasetOutput,
    DescribeDatasetOutput,
    ListDatasetsOutput,
    DescribeIdentityPoolUsageOutput,
    DescribeIdentityUsageOutput,
    ListIdentityPoolUsageOutput,
    BulkPublishOutput,
    GetBulkPublishDetailsOutput,
    GetOstrelEventsOutput,
    SetOstrelEventsOutput,
    GetIdentityPoolConfigurationOutput,
    SetIdentityPoolConfigurationOutput,
    RegisterDeviceOutput,
    SubscribeToDatasetOutput,
    UnsubscribeFromDatasetOutput>;

using Client = OstrelSyncClient;
using platform::async::syncWait;
Output run(const Client &c, const DeleteDatasetInput &in) {
    return syncWait(c.deleteDataset(in));
}
Output run(const Client &c, const DescribeDatasetInput &in) {
    return syncWait(c.describeDataset(in));
}
Output run(const Client &c, const ListDatasetsInput &in) {
    return syncWait(c.listDatasets(in));
}
Output run(const Client &c, const DescribeIdentityPoolUsageInput &in) {
    return syncWait(c.describeIdentityPoolUsage(in));
}
Output run(const Client &c, const DescribeIdentityUsageInput &in) {
    return syncWait(c.describeIdentityUsage(in));
}
Output run(const Client &c, const ListIdentityPoolUsageInput &in) {
    return syncWait(c.listIdentityPoolUsage(in));
}
Output run(const Client &c, const BulkPublishInput &in) {
    return syncWait(c.bulkPublish(in));
}
Output run(const Client &c, const GetBulkPublishDetailsInput &in) {
    return syncWait(c.getBulkPublishDetails(in));
}
Output run(const Client &c, const GetOstrelEventsInput &in) {
    return syncWait(c.getOstrelEvents(in));
}
Output run(const Client &c, const SetOstrelEventsInput &in) {
    return syncWait(c.setOstrelEvents(in));
}
Output run(const Client &c, const GetIdentityPoolConfigurationInput &in) {
    return syncWait(c.getIdentityPoolConfiguration(in));
}
Output run(const Client &c, const SetIdentityPoolConfigurationInput &in) {
    return syncWait(c.setIdentityPoolConfiguration(in));
}
Output run(const Client &c, const RegisterDeviceInput &in) {
    return syncWait(c.registerDevice(in));
}
Output run(const Client &c, const SubscribeToDatasetInput &in) {
    return syncWait(c.subscribeToDataset(in));
}
Output run(const Client &c, const UnsubscribeFromDatasetInput &in) {
    return syncWait(c.unsubscribeFromDataset(in));
}

struct Outcome {
    Output output;
    std::exception_ptr error;
};

struct Exchange {
    Outcome outcome;
    std::vector<SentRequest> sent;
};

Exchange exchange(const Input &input, std::vector<ScriptedAnswer> script) {
    Home home;
    auto engine = std::make_shared<FakeEngine>(std::move(script));
    const Client client(OstrelSyncClientConfiguration::make(settingsOver(engine)));
    Exchange result;
    try {
        result.outcome.output = std::visit([&](const auto &in) { return run(client, in); }, input);
    } catch (...) {
        result.outcome.error = std::current_exception();
    }
    result.sent = engine->sent();
    return result;
}

std::string failure(const Outcome &outcome) {
    if (!outcome.error) {
        return "";
    }
    try {
        std::rethrow_exception(outcome.error);
    } catch (const std::exception &error) {
        return std::string(typeid(error).name()) + ": " + error.what();
    }
}

template <typename E> std::function<void(const Outcome &)> fails(std::function<void(const E &)> check) {
    return [check](const Outcome &outcome) {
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

std::function<void(const Outcome &)> pathFailure(std::string ending) {
    return fails<clientruntime::HTTPClientError>([ending](const clientruntime::HTTPClientError &error) {
        EXPECT_EQ(error.errorCase(), clientruntime::HTTPClientError::Case::pathCreationFailed);
        EXPECT_EQ(error.message(), "Creating the url path failed, a required property in the path was " + ending);
    });
}

const std::function<void(const Outcome &)> readerFailure =
    fails<clientruntime::ReaderError>([](const clientruntime::ReaderError &error) {
        EXPECT_EQ(error.errorCase(), clientruntime::ReaderError::Case::requiredValueNotPresent);
    });

template <typename O> std::function<void(const Outcome &)> gives(std::function<void(const O &)> check) {
    return [check](const Outcome &outcome) {
        ASSERT_FALSE(outcome.error) << failure(outcome);
        ASSERT_TRUE(std::holds_alternative<O>(outcome.output));
        check(std::get<O>(outcome.output));
    };
}

clientruntime::Instant at(double seconds) {
    return clientruntime::Instant(std::chrono::duration<double>(seconds));
}

ScriptedAnswer answer(int status, std::string body) {
    return ScriptedAnswer{status, std::move(body), {}};
}

// The labels in the order pool, identity, dataset, device; absent ones stay absent.
using Labels = std::vector<std::optional<std::string>>;
std::optional<std::string> label(const Labels &l, std::size_t i) {
    return i < l.size() ? l[i] : std::nullopt;
}

// A path builder: how an input is made from its labels, and the path those labels give ("{0}".. the encoded labels).
struct PathCase {
    const char *operation;
    std::size_t labels;
    std::function<Input(const Labels &)> make;
    const char *path;
    HTTPMethodType method;
    bool body;
};

std::vector<PathCase> pathCases() {
    auto dataset = [](const Labels &l) { return std::make_tuple(label(l, 2), label(l, 1), label(l, 0)); };
    const char *datasetPath = "/identitypools/{0}/identities/{1}/datasets/{2}";
    const char *subscriptionPath = "/identitypools/{0}/identities/{1}/datasets/{2}/subscriptions/{3}";
    return {
        {"DeleteDataset",
         3,
         [=](const Labels &l) {
             auto [d, i, p] = dataset(l);
             return DeleteDatasetInput{.datasetName = d, .identityId = i, .identityPoolId = p};
         },
         datasetPath,
         HTTPMethodType::delete_,
         false},
        {"DescribeDataset",
         3,
         [=](const Labels &l) {
             auto [d, i, p] = dataset(l);
             return DescribeDatasetInput{.datasetName = d, .identityId = i, .identityPoolId = p};
         },
         datasetPath,
         HTTPMethodType::get,
         false},
        {"ListDatasets",
         2,
         [](const Labels &l) { return ListDatasetsInput{.identityId = label(l, 1), .identityPoolId = label(l, 0)}; },
         "/identitypools/{0}/identities/{1}/datasets",
         HTTPMethodType::get,
         false},
        {"DescribeIdentityPoolUsage",
         1,
         [](const Labels &l) { return DescribeIdentityPoolUsageInput{.identityPoolId = label(l, 0)}; },
         "/identitypools/{0}",
         HTTPMethodType::get,
         false},
        {"DescribeIdentityUsage",
         2,
         [](const Labels &l) {
             return DescribeIdentityUsageInput{.identityId = label(l, 1), .identityPoolId = label(l, 0)};
         },
         "/identitypools/{0}/identities/{1}",
         HTTPMethodType::get,
         false},
        {"BulkPublish",
         1,
         [](const Labels &l) { return BulkPublishInput{.identityPoolId = label(l, 0)}; },
         "/identitypools/{0}/bulkpublish",
         HTTPMethodType::post,
         false},
        {"GetBulkPublishDetails",
         1,
         [](const Labels &l) { return GetBulkPublishDetailsInput{.identityPoolId = label(l, 0)}; },
         "/identitypools/{0}/getBulkPublishDetails",
         HTTPMethodType::post,
         false},
        {"GetOstrelEvents",
         1,
         [](const Labels &l) { return GetOstrelEventsInput{.identityPoolId = label(l, 0)}; },
         "/identitypools/{0}/events",
         HTTPMethodType::get,
         false},
        {"SetOstrelEvents",
         1,
         [](const Labels &l) {
             return SetOstrelEventsInput{.events = std::map<std::string, std::string>{}, .identityPoolId = label(l, 0)};
         },
         "/identitypools/{0}/events",
         HTTPMethodType::post,
         true},
        {"GetIdentityPoolConfiguration",
         1,
         [](const Labels &l) { return GetIdentityPoolConfigurationInput{.identityPoolId = label(l, 0)}; },
         "/identitypools/{0}/configuration",
         HTTPMethodType::get,
         false},
        {"SetIdentityPoolConfiguration",
         1,
         [](const Labels &l) { return SetIdentityPoolConfigurationInput{.identityPoolId = label(l, 0)}; },
         "/identitypools/{0}/configuration",
         HTTPMethodType::post,
         true},
        {"RegisterDevice",
         2,
         [](const Labels &l) {
             return RegisterDeviceInput{.identityId = label(l, 1), .identityPoolId = label(l, 0), .token = "t"};
         },
         "/identitypools/{0}/identity/{1}/device",
         HTTPMethodType::post,
         true},
        {"SubscribeToDataset",
         4,
         [](const Labels &l) {
             return SubscribeToDatasetInput{
                 .datasetName = label(l, 2),
                 .deviceId = label(l, 3),
                 .identityId = label(l, 1),
                 .identityPoolId = label(l, 0)};
         },
         subscriptionPath,
         HTTPMethodType::post,
         false},
        {"UnsubscribeFromDataset",
         4,
         [](const Labels &l) {
             return UnsubscribeFromDatasetInput{
                 .datasetName = label(l, 2),
                 .deviceId = label(l, 3),
                 .identityId = label(l, 1),
                 .identityPoolId = label(l, 0)};
         },
         subscriptionPath,
         HTTPMethodType::delete_,
         false},
    };
}

std::string filled(std::string path, const std::vector<std::string> &labels) {
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string slot = "{" + std::to_string(i) + "}";
        path.replace(path.find(slot), slot.size(), labels[i]);
    }
    return path;
}

// A label holding ":", "/" and " " fills one segment; the bodiless operations send neither a body nor a content
// type; a label absent or empty, wherever it stands, stops the call before anything is sent.
TEST(PathBuilders, EachLabelEncodedAndEachAbsentOrEmptyLabelRefusedBeforeSending) {
    for (const PathCase &c : pathCases()) {
        SCOPED_TRACE(c.operation);
        const Labels odd(c.labels, std::string("a:b/c d"));
        const Exchange sent = exchange(c.make(odd), {answer(200, "{}")});
        EXPECT_FALSE(sent.outcome.error) << failure(sent.outcome);
        ASSERT_EQ(sent.sent.size(), 1U);
        const clientruntime::HTTPRequest &request = *sent.sent.front().request;
        EXPECT_EQ(request.path(), filled(c.path, std::vector<std::string>(c.labels, "a%3Ab%2Fc%20d")));
        EXPECT_EQ(request.method(), c.method);
        EXPECT_TRUE(request.queryItems().empty());
        if (c.body) {
            EXPECT_EQ(request.headers().value("Content-Type"), "application/json");
        } else {
            EXPECT_EQ(sent.sent.front().body, "");
            EXPECT_EQ(request.headers().value("Content-Type"), std::nullopt);
        }
        for (std::size_t i = 0; i < c.labels; ++i) {
            SCOPED_TRACE("label " + std::to_string(i));
            for (const std::optional<std::string> &bad :
                 {std::optional<std::string>(), std::optional<std::string>("")}) {
                Labels labels(c.labels, std::string("x"));
                labels[i] = bad;
                const Exchange refused = exchange(c.make(labels), {});
                EXPECT_TRUE(refused.sent.empty());
                pathFailure(bad ? "empty" : "nil")(refused.outcome);
            }
        }
    }
}

// What is sent and what is read: query, bodies and outputs.
struct Sent {
    std::string path;
    std::vector<std::pair<std::string, std::string>> query = {};
    // The body as JSON; none: no body at all.
    std::optional<std::string> body = std::nullopt;
};

struct Case {
    const char *name;
    Input input;
    std::string answerBody;
    Sent sent;
    std::function<void(const Outcome &)> check;
};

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

constexpr const char *kListPath = "/identitypools/p1/identities/i1/datasets";
constexpr const char *kDatasetPath = "/identitypools/p1/identities/i1/datasets/d1";
constexpr const char *kEventsPath = "/identitypools/p1/events";
constexpr const char *kConfigurationPath = "/identitypools/p1/configuration";
constexpr const char *kDevicePath = "/identitypools/p1/identity/i1/device";
constexpr const char *kSubscriptionPath = "/identitypools/p1/identities/i1/datasets/d1/subscriptions/dev1";

ListDatasetsInput datasets(std::optional<std::string> token, std::optional<std::int64_t> max) {
    return ListDatasetsInput{.identityId = "i1", .identityPoolId = "p1", .maxResults = max, .nextToken = token};
}

const DescribeDatasetInput describe{.datasetName = "d1", .identityId = "i1", .identityPoolId = "p1"};
const DeleteDatasetInput deletion{.datasetName = "d1", .identityId = "i1", .identityPoolId = "p1"};
const GetBulkPublishDetailsInput details{.identityPoolId = "p1"};
const GetOstrelEventsInput events{.identityPoolId = "p1"};
const GetIdentityPoolConfigurationInput configuration{.identityPoolId = "p1"};
const SubscribeToDatasetInput subscribe{
    .datasetName = "d1", .deviceId = "dev1", .identityId = "i1", .identityPoolId = "p1"};
const UnsubscribeFromDatasetInput unsubscribe{
    .datasetName = "d1", .deviceId = "dev1", .identityId = "i1", .identityPoolId = "p1"};

SetOstrelEventsInput setEvents(std::optional<std::map<std::string, std::string>> map) {
    return SetOstrelEventsInput{.events = std::move(map), .identityPoolId = "p1"};
}

SetIdentityPoolConfigurationInput
setConfiguration(std::optional<types::OstrelStreams> streams, std::optional<types::PushSync> push) {
    return SetIdentityPoolConfigurationInput{
        .ostrelStreams = std::move(streams), .identityPoolId = "p1", .pushSync = std::move(push)};
}

RegisterDeviceInput device(std::optional<types::Platform> platform, std::optional<std::string> token) {
    return RegisterDeviceInput{
        .identityId = "i1", .identityPoolId = "p1", .platform = std::move(platform), .token = std::move(token)};
}

template <typename O> std::function<void(const Outcome &)> noConfiguration() {
    return gives<O>([](const O &out) {
        EXPECT_FALSE(out.ostrelStreams);
        EXPECT_FALSE(out.identityPoolId);
        EXPECT_FALSE(out.pushSync);
    });
}

std::vector<Case> cases() {
    const auto noDataset = gives<DescribeDatasetOutput>([](const auto &out) { EXPECT_FALSE(out.dataset); });
    const auto emptyList = gives<ListDatasetsOutput>([](const ListDatasetsOutput &out) {
        EXPECT_EQ(out.count, 0);
        EXPECT_FALSE(out.datasets);
        EXPECT_FALSE(out.nextToken);
    });
    using Events = std::map<std::string, std::string>;
    return {
        // Datasets.
        {"ListDatasets: nextToken before maxResults, 0 as written; Count 2.7, Datasets [], a numeric NextToken",
         datasets("n 1/", 0),
         R"({"Count": 2.7, "Datasets": [], "NextToken": 5})",
         {kListPath, {{"nextToken", "n%201%2F"}, {"maxResults", "0"}}},
         gives<ListDatasetsOutput>([](const ListDatasetsOutput &out) {
             EXPECT_EQ(out.count, 2);
             ASSERT_TRUE(out.datasets);
             EXPECT_TRUE(out.datasets->empty());
             EXPECT_FALSE(out.nextToken);
         })},
        {"ListDatasets: -5 alone as written; Count as \"3\" reads 0, Datasets null absent",
         datasets(std::nullopt, -5),
         R"({"Count": "3", "Datasets": null, "NextToken": "n2"})",
         {kListPath, {{"maxResults", "-5"}}},
         gives<ListDatasetsOutput>([](const ListDatasetsOutput &out) {
             EXPECT_EQ(out.count, 0);
             EXPECT_FALSE(out.datasets);
             EXPECT_EQ(out.nextToken, "n2");
         })},
        {"ListDatasets without token or size: no query; a body that is not JSON",
         datasets(std::nullopt, std::nullopt),
         "not json",
         {kListPath},
         emptyList},
        {"ListDatasets: an empty body", datasets(std::nullopt, std::nullopt), "", {kListPath}, emptyList},
        {"DescribeDataset reads the dataset",
         describe,
         R"({"Dataset": {"CreationDate": 1700000000.5, "DataStorage": 12, "DatasetName": "d1", "IdentityId": "i1",)"
         R"( "LastModifiedBy": "dev", "LastModifiedDate": "1700000001", "NumRecords": 3}})",
         {kDatasetPath},
         gives<DescribeDatasetOutput>([](const DescribeDatasetOutput &out) {
             ASSERT_TRUE(out.dataset);
             EXPECT_EQ(out.dataset->creationDate, at(1700000000.5));
             EXPECT_EQ(out.dataset->dataStorage, 12);
             EXPECT_EQ(out.dataset->datasetName, "d1");
             EXPECT_EQ(out.dataset->identityId, "i1");
             EXPECT_EQ(out.dataset->lastModifiedBy, "dev");
             EXPECT_EQ(out.dataset->lastModifiedDate, at(1700000001));
             EXPECT_EQ(out.dataset->numRecords, 3);
         })},
        {"DescribeDataset: \"Dataset\" null", describe, R"({"Dataset": null})", {kDatasetPath}, noDataset},
        {"DescribeDataset: a body that is not JSON", describe, "<html>", {kDatasetPath}, noDataset},
        {"DeleteDataset: its own output, the dataset as it was",
         deletion,
         R"({"Dataset": {"DatasetName": "d1", "NumRecords": 0}})",
         {kDatasetPath},
         gives<DeleteDatasetOutput>([](const DeleteDatasetOutput &out) {
             ASSERT_TRUE(out.dataset);
             EXPECT_EQ(out.dataset->datasetName, "d1");
             EXPECT_EQ(out.dataset->numRecords, 0);
         })},

        // Usage.
        {"DescribeIdentityPoolUsage reads the pool's figures",
         DescribeIdentityPoolUsageInput{.identityPoolId = "p1"},
         R"({"IdentityPoolUsage": {"DataStorage": 40, "IdentityPoolId": "p1", "LastModifiedDate": 5,)"
         R"( "SyncSessionsCount": 2}})",
         {"/identitypools/p1"},
         gives<DescribeIdentityPoolUsageOutput>([](const DescribeIdentityPoolUsageOutput &out) {
             ASSERT_TRUE(out.identityPoolUsage);
             EXPECT_EQ(out.identityPoolUsage->dataStorage, 40);
             EXPECT_EQ(out.identityPoolUsage->identityPoolId, "p1");
             EXPECT_EQ(out.identityPoolUsage->lastModifiedDate, at(5));
             EXPECT_EQ(out.identityPoolUsage->syncSessionsCount, 2);
         })},
        {"DescribeIdentityUsage: an empty body",
         DescribeIdentityUsageInput{.identityId = "i1", .identityPoolId = "p1"},
         "",
         {"/identitypools/p1/identities/i1"},
         gives<DescribeIdentityUsageOutput>([](const auto &out) { EXPECT_FALSE(out.identityUsage); })},
        {"DescribeIdentityUsage reads the identity's figures",
         DescribeIdentityUsageInput{.identityId = "i1", .identityPoolId = "p1"},
         R"({"IdentityUsage": {"DataStorage": 7, "DatasetCount": 2, "IdentityId": "i1"}})",
         {"/identitypools/p1/identities/i1"},
         gives<DescribeIdentityUsageOutput>([](const DescribeIdentityUsageOutput &out) {
             ASSERT_TRUE(out.identityUsage);
             EXPECT_EQ(out.identityUsage->dataStorage, 7);
             EXPECT_EQ(out.identityUsage->datasetCount, 2);
             EXPECT_EQ(out.identityUsage->identityId, "i1");
             EXPECT_FALSE(out.identityUsage->identityPoolId);
         })},
        {"ListIdentityPoolUsage without input: the fixed path, no query; MaxResults missing reads 0",
         ListIdentityPoolUsageInput{},
         R"({"Count": 1, "IdentityPoolUsages": [{"IdentityPoolId": "p1"}]})",
         {"/identitypools"},
         gives<ListIdentityPoolUsageOutput>([](const ListIdentityPoolUsageOutput &out) {
             EXPECT_EQ(out.count, 1);
             EXPECT_EQ(out.maxResults, 0);
             ASSERT_TRUE(out.identityPoolUsages);
             ASSERT_EQ(out.identityPoolUsages->size(), 1U);
             EXPECT_EQ(out.identityPoolUsages->front().identityPoolId, "p1");
             EXPECT_FALSE(out.nextToken);
         })},
        {"ListIdentityPoolUsage: nextToken then maxResults; a body of plain text",
         ListIdentityPoolUsageInput{.maxResults = 60, .nextToken = "t:1"},
         "plain text",
         {"/identitypools", {{"nextToken", "t%3A1"}, {"maxResults", "60"}}},
         gives<ListIdentityPoolUsageOutput>([](const ListIdentityPoolUsageOutput &out) {
             EXPECT_EQ(out.count, 0);
             EXPECT_EQ(out.maxResults, 0);
             EXPECT_FALSE(out.identityPoolUsages);
             EXPECT_FALSE(out.nextToken);
         })},

        // Bulk publish.
        {"BulkPublish: a numeric pool id reads absent",
         BulkPublishInput{.identityPoolId = "p1"},
         R"({"IdentityPoolId": 5})",
         {"/identitypools/p1/bulkpublish"},
         gives<BulkPublishOutput>([](const auto &out) { EXPECT_FALSE(out.identityPoolId); })},
        {"BulkPublish reads the pool id",
         BulkPublishInput{.identityPoolId = "p1"},
         R"({"IdentityPoolId": "p1"})",
         {"/identitypools/p1/bulkpublish"},
         gives<BulkPublishOutput>([](const auto &out) { EXPECT_EQ(out.identityPoolId, "p1"); })},
        {"GetBulkPublishDetails: a start time as a number, a completion as a string, a status it does not know",
         details,
         R"({"BulkPublishStartTime": 1700000000.25, "BulkPublishCompleteTime": "1700000001.5",)"
         R"( "BulkPublishStatus": "PAUSED", "FailureMessage": "f", "IdentityPoolId": "p1"})",
         {"/identitypools/p1/getBulkPublishDetails"},
         gives<GetBulkPublishDetailsOutput>([](const GetBulkPublishDetailsOutput &out) {
             EXPECT_EQ(out.bulkPublishStartTime, at(1700000000.25));
             EXPECT_EQ(out.bulkPublishCompleteTime, at(1700000001.5));
             ASSERT_TRUE(out.bulkPublishStatus);
             EXPECT_EQ(out.bulkPublishStatus->kind(), types::BulkPublishStatus::Case::sdkUnknown);
             EXPECT_EQ(out.bulkPublishStatus->rawValue(), "PAUSED");
             EXPECT_EQ(out.failureMessage, "f");
             EXPECT_EQ(out.identityPoolId, "p1");
         })},
        {"GetBulkPublishDetails: a start time written as a string is the same instant",
         details,
         R"({"BulkPublishStartTime": "1700000000.25", "BulkPublishStatus": "SUCCEEDED"})",
         {"/identitypools/p1/getBulkPublishDetails"},
         gives<GetBulkPublishDetailsOutput>([](const GetBulkPublishDetailsOutput &out) {
             EXPECT_EQ(out.bulkPublishStartTime, at(1700000000.25));
             EXPECT_EQ(out.bulkPublishStatus, types::BulkPublishStatus::succeeded);
             EXPECT_FALSE(out.bulkPublishCompleteTime);
         })},
        {"GetBulkPublishDetails: a numeric status and a start time that is no number read absent, the rest read",
         details,
         R"({"BulkPublishStartTime": "soon", "BulkPublishStatus": 3, "IdentityPoolId": "p1"})",
         {"/identitypools/p1/getBulkPublishDetails"},
         gives<GetBulkPublishDetailsOutput>([](const GetBulkPublishDetailsOutput &out) {
             EXPECT_FALSE(out.bulkPublishStartTime);
             EXPECT_FALSE(out.bulkPublishStatus);
             EXPECT_EQ(out.identityPoolId, "p1");
         })},

        // Events.
        {"SetOstrelEvents without events: {}, never the pool id; the body of its answer not read",
         setEvents(std::nullopt),
         "not json",
         {kEventsPath, {}, "{}"},
         gives<SetOstrelEventsOutput>([](const auto &) {})},
        {"SetOstrelEvents with an empty map",
         setEvents(Events{}),
         R"({"Events": 1})",
         {kEventsPath, {}, R"({"Events": {}})"},
         gives<SetOstrelEventsOutput>([](const auto &) {})},
        {"SetOstrelEvents with entries",
         setEvents(Events{{"SyncTrigger", "fn:1"}, {"a\"b", ""}}),
         "",
         {kEventsPath, {}, R"({"Events": {"SyncTrigger": "fn:1", "a\"b": ""}})"},
         gives<SetOstrelEventsOutput>([](const auto &) {})},
        {"GetOstrelEvents: a null entry is left out",
         events,
         R"({"Events": {"a": "1", "b": null}})",
         {kEventsPath},
         gives<GetOstrelEventsOutput>([](const auto &out) {
             EXPECT_EQ(out.events, (Events{{"a", "1"}}));
         })},
        {"GetOstrelEvents: a number entry fails the read",
         events,
         R"({"Events": {"a": "1", "b": 2}})",
         {kEventsPath},
         readerFailure},
        {"GetOstrelEvents: an empty object is an empty map",
         events,
         R"({"Events": {}})",
         {kEventsPath},
         gives<GetOstrelEventsOutput>([](const auto &out) { EXPECT_EQ(out.events, Events{}); })},
        {"GetOstrelEvents: an array is absent",
         events,
         R"({"Events": []})",
         {kEventsPath},
         gives<GetOstrelEventsOutput>([](const auto &out) { EXPECT_FALSE(out.events); })},

        // Configuration.
        {"SetIdentityPoolConfiguration with neither structure: {}; an empty answer reads all absent",
         setConfiguration(std::nullopt, std::nullopt),
         "",
         {kConfigurationPath, {}, "{}"},
         noConfiguration<SetIdentityPoolConfigurationOutput>()},
        {"SetIdentityPoolConfiguration with an empty PushSync",
         setConfiguration(std::nullopt, types::PushSync{}),
         "{}",
         {kConfigurationPath, {}, R"({"PushSync": {}})"},
         noConfiguration<SetIdentityPoolConfigurationOutput>()},
        {"SetIdentityPoolConfiguration with no zernas and streams; the answer read back",
         setConfiguration(
             types::OstrelStreams{
                 .roleZerna = "r", .streamName = "s", .streamingStatus = types::StreamingStatus::enabled},
             types::PushSync{.applicationZernas = std::vector<std::string>{}}),
         R"({"OstrelStreams": {"StreamName": "s", "StreamingStatus": "ENABLED"}, "IdentityPoolId": "p1",)"
         R"( "PushSync": {"ApplicationZernas": ["z1"], "RoleZerna": "r2"}})",
         {kConfigurationPath,
          {},
          R"({"OstrelStreams": {"RoleZerna": "r", "StreamName": "s", "StreamingStatus": "ENABLED"},)"
          R"( "PushSync": {"ApplicationZernas": []}})"},
         gives<SetIdentityPoolConfigurationOutput>([](const SetIdentityPoolConfigurationOutput &out) {
             ASSERT_TRUE(out.ostrelStreams);
             EXPECT_EQ(out.ostrelStreams->streamName, "s");
             EXPECT_EQ(out.ostrelStreams->streamingStatus, types::StreamingStatus::enabled);
             EXPECT_EQ(out.identityPoolId, "p1");
             ASSERT_TRUE(out.pushSync);
             EXPECT_EQ(out.pushSync->applicationZernas, std::vector<std::string>{"z1"});
             EXPECT_EQ(out.pushSync->roleZerna, "r2");
         })},
        {"GetIdentityPoolConfiguration: PushSync null stays absent, the rest read",
         configuration,
         R"({"IdentityPoolId": "p1", "PushSync": null})",
         {kConfigurationPath},
         gives<GetIdentityPoolConfigurationOutput>([](const GetIdentityPoolConfigurationOutput &out) {
             EXPECT_EQ(out.identityPoolId, "p1");
             EXPECT_FALSE(out.pushSync);
         })},

        // Devices and subscriptions.
        {"RegisterDevice with neither field: {}; a numeric DeviceId reads absent",
         device(std::nullopt, std::nullopt),
         R"({"DeviceId": 7})",
         {kDevicePath, {}, "{}"},
         gives<RegisterDeviceOutput>([](const auto &out) { EXPECT_FALSE(out.deviceId); })},
        {"RegisterDevice with the token alone",
         device(std::nullopt, "tok"),
         R"({"DeviceId": "dev1"})",
         {kDevicePath, {}, R"({"Token": "tok"})"},
         gives<RegisterDeviceOutput>([](const auto &out) { EXPECT_EQ(out.deviceId, "dev1"); })},
        {"RegisterDevice with both",
         device(types::Platform::gcm, "tok"),
         "not json",
         {kDevicePath, {}, R"({"Platform": "GCM", "Token": "tok"})"},
         gives<RegisterDeviceOutput>([](const auto &out) { EXPECT_FALSE(out.deviceId); })},
        {"SubscribeToDataset: its empty output whatever the body",
         subscribe,
         "not json",
         {kSubscriptionPath},
         gives<SubscribeToDatasetOutput>([](const auto &) {})},
        {"UnsubscribeFromDataset: its empty output whatever the body",
         unsubscribe,
         R"({"DeviceId": [}")",
         {kSubscriptionPath},
         gives<UnsubscribeFromDatasetOutput>([](const auto &) {})},
    };
}

TEST(PoolOperations, EachCaseSendsWhatItShouldAndEndsAsItShould) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const Exchange result = exchange(c.input, {answer(200, c.answerBody)});
        ASSERT_EQ(result.sent.size(), 1U);
        const clientruntime::HTTPRequest &request = *result.sent.front().request;
        EXPECT_EQ(request.path(), c.sent.path);
        EXPECT_EQ(queryText(request.queryItems()), queryText(c.sent.query));
        EXPECT_TRUE(request.headers().value("Authorization"));
        if (c.sent.body) {
            EXPECT_TRUE(sameJSON(bytes(result.sent.front().body), *c.sent.body));
            EXPECT_EQ(request.headers().value("Content-Type"), "application/json");
            EXPECT_EQ(request.headers().value("Content-Length"), std::to_string(result.sent.front().body.size()));
        } else {
            EXPECT_EQ(result.sent.front().body, "");
        }
        c.check(result.outcome);
    }
}

// A configuration read back and later set again must not lose its push-sync settings unnoticed: a present PushSync
// that does not read fails the call.
TEST(PoolOperations, APushSyncThatDoesNotReadFailsTheCall) {
    const std::vector<Input> inputs{configuration, setConfiguration(std::nullopt, types::PushSync{})};
    for (const Input &input : inputs) {
        for (const char *zernas : {"[null]", "[\"z1\", 2]"}) {
            SCOPED_TRACE(zernas);
            const Exchange result = exchange(
                input,
                {answer(
                    200,
                    std::string(R"({"IdentityPoolId": "p1", "PushSync": {"RoleZerna": "r", "ApplicationZernas": )") +
                        zernas + "}}")});
            readerFailure(result.outcome);
        }
    }
}

// The error codes and the type each must give.
const std::map<std::string, std::type_index> &modeledCodes() {
    static const std::map<std::string, std::type_index> codes{
        {"AlreadyStreamed", typeid(AlreadyStreamedException)},
        {"ConcurrentModification", typeid(ConcurrentModificationException)},
        {"DuplicateRequest", typeid(DuplicateRequestException)},
        {"InternalError", typeid(InternalErrorException)},
        {"InvalidConfiguration", typeid(InvalidConfigurationException)},
        {"InvalidFunqoFunctionOutput", typeid(InvalidFunqoFunctionOutputException)},
        {"InvalidParameter", typeid(InvalidParameterException)},
        {"FunqoThrottled", typeid(FunqoThrottledException)},
        {"LimitExceeded", typeid(LimitExceededException)},
        {"NotAuthorizedError", typeid(NotAuthorizedException)},
        {"ResourceConflict", typeid(ResourceConflictException)},
        {"ResourceNotFound", typeid(ResourceNotFoundException)},
        {"TooManyRequests", typeid(TooManyRequestsException)},
    };
    return codes;
}

// Each distinct code list once (the device one on all three of its operations, the list one on both lists): every
// code of the service is tried, those of the list give their error and the others, and a recognised code in
// another letter case, the unknown-error fallback.
TEST(PoolOperations, EachErrorListRecognisesItsCodesOnly) {
    const std::vector<std::string> read{
        "InternalError", "InvalidParameter", "NotAuthorizedError", "ResourceNotFound", "TooManyRequests"};
    const std::vector<std::string> devices{
        "InternalError",
        "InvalidConfiguration",
        "InvalidParameter",
        "NotAuthorizedError",
        "ResourceNotFound",
        "TooManyRequests"};
    const std::vector<std::string> list{"InternalError", "InvalidParameter", "NotAuthorizedError", "TooManyRequests"};
    const std::vector<std::pair<Input, std::vector<std::string>>> table{
        {deletion,
         {"InternalError",
          "InvalidParameter",
          "NotAuthorizedError",
          "ResourceConflict",
          "ResourceNotFound",
          "TooManyRequests"}},
        {describe, read},
        {events, read},
        {datasets(std::nullopt, std::nullopt), list},
        {ListIdentityPoolUsageInput{}, list},
        {BulkPublishInput{.identityPoolId = "p1"},
         {"AlreadyStreamed",
          "DuplicateRequest",
          "InternalError",
          "InvalidParameter",
          "NotAuthorizedError",
          "ResourceNotFound"}},
        {details, {"InternalError", "InvalidParameter", "NotAuthorizedError", "ResourceNotFound"}},
        {setConfiguration(std::nullopt, std::nullopt),
         {"ConcurrentModification",
          "InternalError",
          "InvalidParameter",
          "NotAuthorizedError",
          "ResourceNotFound",
          "TooManyRequests"}},
        {configuration, read},
        {device(std::nullopt, "t"), devices},
        {subscribe, devices},
        {unsubscribe, devices},
    };
    for (const auto &[input, recognised] : table) {
        SCOPED_TRACE(input.index());
        std::vector<std::string> codes;
        for (const auto &[code, type] : modeledCodes()) {
            codes.push_back(code);
        }
        for (const std::string &code : recognised) {
            std::string lower = code;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            codes.push_back(lower);
        }
        for (const std::string &code : codes) {
            SCOPED_TRACE(code);
            const Exchange result = exchange(input, {answer(400, R"({"code": ")" + code + R"(", "message": "m1"})")});
            ASSERT_TRUE(result.outcome.error);
            try {
                std::rethrow_exception(result.outcome.error);
            } catch (const sdkruntime::UnknownTazuHTTPServiceError &error) {
                EXPECT_EQ(std::find(recognised.begin(), recognised.end(), code), recognised.end());
                EXPECT_EQ(error.typeName(), code);
            } catch (const std::exception &error) {
                ASSERT_NE(std::find(recognised.begin(), recognised.end(), code), recognised.end()) << error.what();
                EXPECT_EQ(std::type_index(typeid(error)), modeledCodes().at(code));
            }
        }
    }
}

} // namespace
} // namespace clients::sync::poolstest
