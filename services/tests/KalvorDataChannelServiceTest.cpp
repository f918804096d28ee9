#include "services/KalvorDataChannelService.h"
#include "services/ServiceError.h"
#include "services/metrics/MetricService.h"
#include "services/metrics/Metrics.h"

#include "support/FakeAgentSender.h"

#include "platform/async/Clock.h"
#include "platform/async/Spawn.h"
#include "platform/async/ThreadPool.h"
#include "platform/datachannel/MessageCoding.h"
#include "platform/datachannel/ServerMessagePayload.h"
#include "platform/foundation/Uuid.h"
#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>

namespace servicestest::kalvordatachannel {

using namespace services;
namespace dc = platform::datachannel;
using platform::async::ManualClock;
using platform::async::Task;
using platform::foundation::readJson;
using platform::foundation::Value;
using platform::foundation::writeJson;
using platform::logging::Level;
using services::testsupport::FakeAgentSender;
using namespace std::chrono_literals;

constexpr auto kWait = std::chrono::seconds(10);

class RecordingPublisher final : public IMetricPublisher {
public:
    void publish(const MetrivoClientTypes::MetricDatum &metric) override {
        std::lock_guard lock(mutex);
        names.push_back(metric.metricName.value_or(""));
        if (metric.metricName->ends_with(".success") || metric.metricName->ends_with(".error")) {
            counts.push_back(*metric.metricName + "=" + std::to_string(static_cast<int>(metric.value.value_or(-1))));
        }
    }
    std::vector<std::string> takeCounts() {
        std::lock_guard lock(mutex);
        names.clear();
        return std::exchange(counts, {});
    }
    std::mutex mutex;
    std::vector<std::string> names;
    std::vector<std::string> counts;
};

class NoDimensions final : public ICommonDimensionProvider {
public:
    MetricDimensionList provide() override { return {}; }
};

class RecordingDelegate final : public IDataChannelNotificationDelegate {
public:
    void handleNotificationMessage(const dc::ServerMessage &message) override {
        std::lock_guard lock(mutex);
        received.push_back(message);
        if (log) {
            linesBefore.push_back(log->lines().size());
        }
    }
    std::vector<dc::ServerMessage> messages() {
        std::lock_guard lock(mutex);
        return received;
    }
    std::shared_ptr<::testsupport::RecordingHandler> log;
    std::mutex mutex;
    std::vector<dc::ServerMessage> received;
    std::vector<std::size_t> linesBefore;
};

// A request's end, seen from the test thread: the task runs on the shared pool as a caller's task would.
template <class T> class Outcome {
public:
    bool wait() {
        std::unique_lock lock(mutex_);
        return done_.wait_for(lock, kWait, [&] { return finished_; });
    }
    // Finished within the wait and with a value.
    T value() {
        EXPECT_TRUE(wait());
        std::lock_guard lock(mutex_);
        if (error_) {
            try {
                std::rethrow_exception(error_);
            } catch (const platform::core::Error &e) {
                ADD_FAILURE() << "failed: " << e.description();
            }
            return T{};
        }
        return value_.value_or(T{});
    }
    // Finished within the wait and with a ServiceError.
    std::optional<ServiceError> error() {
        EXPECT_TRUE(wait());
        std::lock_guard lock(mutex_);
        try {
            if (error_) {
                std::rethrow_exception(error_);
            }
        } catch (const ServiceError &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
    [[nodiscard]] bool finished() {
        std::lock_guard lock(mutex_);
        return finished_;
    }
    void set(std::optional<T> value, std::exception_ptr error) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
        error_ = std::move(error);
        finished_ = true;
        done_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::optional<T> value_;
    std::exception_ptr error_;
};

template <class T> std::shared_ptr<Outcome<T>> start(Task<T> task) {
    auto outcome = std::make_shared<Outcome<T>>();
    platform::async::spawn(
        platform::async::ThreadPool::shared(), [outcome, task = std::move(task)]() mutable -> Task<void> {
            try {
                outcome->set(co_await std::move(task), nullptr);
            } catch (...) {
                outcome->set(std::nullopt, std::current_exception());
            }
        });
    return outcome;
}

void expectError(const std::optional<ServiceError> &error, const std::string &method, const std::string &detail) {
    ASSERT_TRUE(error) << "no ServiceError";
    EXPECT_EQ(error->serviceName(), "KalvorDataChannelService");
    EXPECT_EQ(error->methodName(), method);
    EXPECT_EQ(error->detail(), detail);
}

const char *const kTimeOut = "Could not received server response since request TimeOut";
const char *const kNotConfigured = "KalvorDataChannelService sender has been not configured";

class DataChannelService : public ::testing::Test {
protected:
    void SetUp() override {
        Metrics::bootstrap(std::make_shared<MetricService>(std::make_shared<NoDimensions>(), publisher));
        service = std::make_unique<KalvorDataChannelService>(::testsupport::recordingLogger(log), clock);
        delegate->log = log;
        agent = std::make_shared<FakeAgentSender>();
        agent->setReceiver(service.get());
        service->configure(agent, delegate);
    }
    void TearDown() override {
        // No delivery may still be inside the service when it goes.
        agent->stop();
        service->reset();
        agent.reset();
        service.reset();
        Metrics::resetForTesting();
    }

    Task<std::optional<dc::LaunchAppMessage>> launch(std::string appId = "app-1") {
        return service->launchApplicationAsync(dc::LaunchAppRequest{std::move(appId), std::nullopt});
    }
    // The request ids the agent received, in order.
    std::vector<std::string> requestIds() {
        std::vector<std::string> ids;
        for (const auto &r : agent->requests()) {
            ids.push_back(*r.find("requestId")->ifString());
        }
        return ids;
    }
    void push(const std::string &message, const std::string &channel = "kalvor.KalvorMessageChannel") {
        (void)agent->control(R"({"op": "push", "channel": ")" + channel + R"(", "message": )" + message + "}");
    }
    void pushHex(const std::string &hex) { (void)agent->control(R"({"op": "push", "hex": ")" + hex + "\"}"); }
    [[nodiscard]] int linesStartingWith(Level level, const std::string &prefix) const {
        int n = 0;
        for (const auto &m : log->messages(level)) {
            n += m.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }

    std::shared_ptr<RecordingPublisher> publisher = std::make_shared<RecordingPublisher>();
    std::shared_ptr<::testsupport::RecordingHandler> log;
    ManualClock clock;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::unique_ptr<KalvorDataChannelService> service;
    std::shared_ptr<FakeAgentSender> agent;
};

// ---- the request operations, one row each --------------------------------------------------------------------

struct Operation {
    const char *kind;         // the client message kind, as the agent names it
    const char *payloadField; // the ClientMessage field that carries the request
    std::function<Task<std::optional<std::string>>(KalvorDataChannelService &)> call; // the answer's request id
    double timeoutSeconds;
    const char *request; // the request as the agent read it
    const char *outerMetric = nullptr;
};

template <class Answer> Task<std::optional<std::string>> answerId(Task<std::optional<Answer>> task) {
    auto answer = co_await std::move(task);
    if (!answer) {
        co_return std::nullopt;
    }
    if constexpr (std::is_same_v<decltype(answer->requestId), std::string>) {
        co_return answer->requestId;
    } else {
        co_return answer->requestId.value_or("(none)");
    }
}

const std::vector<Operation> &operations() {
    using S = KalvorDataChannelService;
    static const std::vector<Operation> rows = {
        {"LaunchApp",
         "launchAppReq",
         [](S &s) {
             return answerId(s.launchApplicationAsync({"app-1", "--safe"}));
         },
         20,
         R"({"appId": "app-1", "launchParams": "--safe"})"},
        {"Logon",
         "logonReq",
         [](S &s) {
             return answerId(s.logonRequestAsync({"user-1", "Pa55-word"}));
         },
         60,
         R"({"username": "user-1", "password": "Pa55-word"})"},
        {"GetUserLogonCertificateResponse",
         "getUserLogonCertificateResponse",
         [](S &s) {
             return answerId(
                 s.sendGetUserLogonCertificateResponseAsync({"agent-7", true, "user-1", "CERT-PEM", "KEY-PEM"}));
         },
         60,
         R"({"requestId": "agent-7", "success": true, "username": "user-1", "userCert": "CERT-PEM",
             "privateKey": "KEY-PEM"})"},
        {"SwitchUser", "switchUserReq", [](S &s) { return answerId(s.switchUserRequestAsync({})); }, 20, "{}"},
        {"SwitchWindow",
         "switchWindowReq",
         [](S &s) {
             return answerId(s.switchWindowsAsync({-4242, "app-2"}));
         },
         20,
         R"({"windowHandle": -4242, "applicationId": "app-2"})"},
        {"SetStorageOAuthCredentials",
         "setStorageOAuthCredentialsReq",
         [](S &s) {
             return answerId(s.setStorageOAuthCredentialsAsync({dc::StorageType::GoogleDrive, "token", 1700000000000}));
         },
         20,
         R"({"storageType": 1, "accessToken": "token", "expirationTimestampInMillis": 1700000000000})",
         "KalvorDataChannel.SetStorageOAuthCredentials.GoogleDrive"},
        {"SetStowaDriveInformation",
         "setStowaDriveInformationReq",
         [](S &s) {
             return answerId(s.setStowaDriveInformationAsync({"bucket", "home/u", 99}));
         },
         20,
         R"({"bucket": "bucket", "prefix": "home/u", "expiration": 99})"},
        {"SetRegionalSettings",
         "setRegionalSettingsRequest",
         [](S &s) {
             return answerId(
                 s.setRegionalSettingsAsync({dc::RegionalSettings{"de_DE", "Europe/Berlin", std::nullopt}}));
         },
         20,
         R"({"regionalSettings": {"locale": "de_DE", "timezone": "Europe/Berlin"}})"},
        {"GetSupportedRegionalSettings",
         "getSupportedRegionalSettingsRequest",
         [](S &s) { return answerId(s.getSupportedRegionalSettingsAsync({})); },
         20,
         "{}"},
        {"SmartCardLogon",
         "smartCardLogonRequest",
         [](S &s) { return answerId(s.smartCardLogonAsync({"user-1"})); },
         60,
         R"({"username": "user-1"})"},
    };
    return rows;
}

TEST_F(DataChannelService, EachOperationSendsItsRequestAloneAndReturnsItsAnswerOrTimesOutOnTime) {
    for (const auto &op : operations()) {
        SCOPED_TRACE(op.kind);
        // Answered: the answer payload of the row, matched by request id; the request went out whole.
        auto answered = start(op.call(*service));
        const auto id = answered->value();
        auto recorded = agent->requests();
        ASSERT_EQ(recorded.size(), 1u);
        const Value &request = recorded[0];
        EXPECT_EQ(*request.find("kind")->ifString(), op.kind);
        EXPECT_EQ(*request.find("channel")->ifString(), "kalvor.KalvorMessageChannel");
        EXPECT_EQ(id, *request.find("requestId")->ifString());
        EXPECT_TRUE(platform::foundation::Uuid::parse(*id)) << *id;
        EXPECT_EQ(id->find_first_of("abcdef"), std::string::npos) << "upper case";
        EXPECT_EQ(request.ifObject()->size(), 5u) << "kind, id and one payload (and the channel, the kind's name)";
        ASSERT_NE(request.find(op.payloadField), nullptr);
        EXPECT_EQ(*request.find(op.payloadField), readJson(op.request));

        std::vector<std::string> metrics = {
            std::string("KalvorDataChannel.") + op.kind + ".success=1",
            std::string("KalvorDataChannel.") + op.kind + ".error=0"};
        if (op.outerMetric != nullptr) {
            metrics.push_back(std::string(op.outerMetric) + ".success=1");
            metrics.push_back(std::string(op.outerMetric) + ".error=0");
        }
        EXPECT_EQ(publisher->takeCounts(), metrics);

        // Never answered: waits exactly its time-out on the clock.
        (void)agent->control(R"({"op": "reset"})");
        agent->script(op.kind, R"([{"do": "never"}])");
        const int sent = agent->sent();
        auto unanswered = start(op.call(*service));
        ASSERT_TRUE(agent->waitForSends(sent + 1));
        clock.advance(
            std::chrono::duration_cast<ManualClock::Duration>(std::chrono::duration<double>(op.timeoutSeconds) - 1ms));
        EXPECT_FALSE(unanswered->finished());
        EXPECT_EQ(service->waitingRequestCount(), 1u);
        clock.advance(1ms);
        expectError(unanswered->error(), "sendMessageAndWaitForResponse", kTimeOut);
        EXPECT_EQ(service->waitingRequestCount(), 0u);
        metrics = {
            std::string("KalvorDataChannel.") + op.kind + ".success=0",
            std::string("KalvorDataChannel.") + op.kind + ".error=1"};
        if (op.outerMetric != nullptr) {
            metrics.push_back(std::string(op.outerMetric) + ".success=0");
            metrics.push_back(std::string(op.outerMetric) + ".error=1");
        }
        EXPECT_EQ(publisher->takeCounts(), metrics);

        // Without a sender: at once, nothing sent; only the outer measurement sees it.
        service->reset();
        EXPECT_FALSE(service->isConfigured());
        auto unconfigured = start(op.call(*service));
        expectError(unconfigured->error(), "getConfiguredSender", kNotConfigured);
        metrics.clear();
        if (op.outerMetric != nullptr) {
            metrics = {std::string(op.outerMetric) + ".success=0", std::string(op.outerMetric) + ".error=1"};
        }
        EXPECT_EQ(publisher->takeCounts(), metrics);
        EXPECT_EQ(agent->requests().size(), 1u);
        service->configure(agent, delegate);
        EXPECT_TRUE(service->isConfigured());

        (void)agent->control(R"({"op": "reset"})");
    }
}

TEST_F(DataChannelService, AnAnswerCarryingAnotherKindsPayloadGivesNothing) {
    agent->script("LaunchApp", R"([{"do": "otherKind", "kind": "SwitchWindow"}])");
    auto answer = start(launch());
    EXPECT_EQ(answer->value(), std::nullopt);
    EXPECT_EQ(service->waitingRequestCount(), 0u);
}

// ---- waiting ---------------------------------------------------------------------------------------------------

TEST_F(DataChannelService, AnAnswerInTheLastInstantIsReturned) {
    agent->script("LaunchApp", R"([{"do": "hold"}])");
    auto answer = start(launch());
    ASSERT_TRUE(agent->waitForSends(1));
    clock.advance(20s - 1ns);
    agent->release();
    ASSERT_TRUE(answer->value());
    clock.advance(1ns);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_EQ(service->waitingRequestCount(), 0u);
    EXPECT_FALSE(log->containsPrefix(Level::warning, "Wait event for requestId: "));
}

TEST_F(DataChannelService, AnswersAfterTheTimeOutTwiceOrWithAnotherIdAreDroppedWithAWarning) {
    // After the time-out.
    agent->script("LaunchApp", R"([{"do": "hold"}])");
    auto late = start(launch());
    ASSERT_TRUE(agent->waitForSends(1));
    clock.advance(20s);
    expectError(late->error(), "sendMessageAndWaitForResponse", kTimeOut);
    const std::string lateId = requestIds()[0];
    EXPECT_TRUE(log->contains(Level::warning, "Wait event for requestId: " + lateId + " timed out"));
    agent->release();
    EXPECT_TRUE(log->contains(Level::warning, "No WaitEvent for requestId: " + lateId + " found to be signaled"));

    // Twice: the first is the answer.
    agent->script("LaunchApp", R"([{"do": "twice"}])");
    auto twice = start(launch());
    ASSERT_TRUE(twice->value());
    (void)agent->requests(); // both copies have been delivered once the agent answers this
    const std::string twiceId = requestIds()[1];
    EXPECT_EQ(log->count(Level::info, "WaitEvent for requestId: " + twiceId + " signaled"), 1);
    EXPECT_EQ(log->count(Level::warning, "No WaitEvent for requestId: " + twiceId + " found to be signaled"), 1);

    // Another id: nobody waits for it, the request times out.
    agent->script("LaunchApp", R"([{"do": "wrongId"}])");
    auto wrong = start(launch());
    ASSERT_TRUE(agent->waitForSends(3));
    const std::string wrongId = requestIds()[2];
    EXPECT_TRUE(
        log->contains(Level::warning, "No WaitEvent for requestId: " + wrongId + "-wrong found to be signaled"));
    EXPECT_FALSE(wrong->finished());
    clock.advance(20s);
    expectError(wrong->error(), "sendMessageAndWaitForResponse", kTimeOut);
    EXPECT_EQ(service->waitingRequestCount(), 0u);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(DataChannelService, TwoRequestsAnsweredInReverseOrderEachGetTheirOwn) {
    agent->script("SwitchWindow", R"([{"do": "hold"}, {"do": "hold"}])");
    auto first = start(service->switchWindowsAsync({1, "a"}));
    ASSERT_TRUE(agent->waitForSends(1));
    auto second = start(service->switchWindowsAsync({2, "b"}));
    ASSERT_TRUE(agent->waitForSends(2));
    EXPECT_EQ(service->waitingRequestCount(), 2u);
    agent->release(/*reverse=*/true);
    const auto ids = requestIds();
    EXPECT_EQ(first->value()->requestId, ids[0]);
    EXPECT_EQ(second->value()->requestId, ids[1]);
    EXPECT_EQ(service->waitingRequestCount(), 0u);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(DataChannelService, AnAnswerThatArrivesBeforeTheSendReturnsIsTaken) {
    agent->holdSendsUntilAnswered(true);
    for (int i = 0; i < 20; ++i) {
        auto answer = start(launch("app-" + std::to_string(i)));
        ASSERT_TRUE(answer->value()) << i;
    }
    EXPECT_EQ(service->waitingRequestCount(), 0u);
    EXPECT_EQ(log->count(Level::warning, "No WaitEvent for requestId: "), 0);
}

TEST_F(DataChannelService, ResetLeavesWaitingRequestsToTheirAnswers) {
    agent->script("LaunchApp", R"([{"do": "hold"}])");
    auto waiting = start(launch());
    ASSERT_TRUE(agent->waitForSends(1));
    service->reset();
    EXPECT_FALSE(service->isConfigured());
    agent->release();
    ASSERT_TRUE(waiting->value());
    EXPECT_EQ(waiting->value()->requestId, requestIds()[0]);
}

TEST_F(DataChannelService, RequestsThatCannotBeWrittenOrSentFailAndLeaveNothingWaiting) {
    auto unwritable = start(launch("app-\xff"));
    const auto error = unwritable->error();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->methodName(), "sendMessageAndWaitForResponse");
    EXPECT_EQ(error->detail().rfind("Data-channel message could not be written: ", 0), 0u) << error->detail();

    agent->refuseWith("protocolAdapter is nil");
    auto refused = start(launch());
    expectError(
        refused->error(),
        "sendMessageAndWaitForResponse",
        "Could not send client message via kalvor custom channel: protocolAdapter is nil");

    class SilentRefusal final : public viewer::CustomChannelMessageSender {
    public:
        viewer::ViewerCommandResult
        sendCustomChannelMessage(const viewer::ViewerCustomChannel &, std::span<const std::uint8_t>) override {
            return {false, std::nullopt};
        }
    };
    service->configure(std::make_shared<SilentRefusal>(), delegate);
    auto silent = start(launch());
    expectError(
        silent->error(),
        "sendMessageAndWaitForResponse",
        "Could not send client message via kalvor custom channel: nil");
    EXPECT_EQ(service->waitingRequestCount(), 0u);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_TRUE(agent->requests().empty());
}

TEST_F(DataChannelService, TwoHundredWaitingRequestsAddNoThread) {
    auto threads = [] {
        return std::distance(
            std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator());
    };
    // The pool's threads, the clock's and the reader exist once one request has run.
    ASSERT_TRUE(start(launch())->value());
    const auto before = threads();
    constexpr int kRequests = 200;
    agent->script(
        "LaunchApp", "[" + [] {
            std::string actions;
            for (int i = 0; i < kRequests; ++i) {
                actions += std::string(i ? "," : "") + R"({"do": "hold"})";
            }
            return actions;
        }() + "]");
    std::vector<std::shared_ptr<Outcome<std::optional<dc::LaunchAppMessage>>>> waiting;
    for (int i = 0; i < kRequests; ++i) {
        waiting.push_back(start(launch()));
    }
    ASSERT_TRUE(agent->waitForSends(kRequests + 1));
    EXPECT_EQ(service->waitingRequestCount(), static_cast<std::size_t>(kRequests));
    EXPECT_EQ(threads(), before);
    agent->release();
    for (auto &w : waiting) {
        ASSERT_TRUE(w->value());
    }
    EXPECT_EQ(service->waitingRequestCount(), 0u);
}

// ---- receiving -------------------------------------------------------------------------------------------------

TEST_F(DataChannelService, NotificationsReachTheDelegateWholeAfterTheirLine) {
    push(R"({"kind": "LogonResult", "payloadType": "LogonResultMessage",
             "payload": {"success": false, "error": {"errorCode": "E7"}, "certificateAuthFallback": 1}})");
    push(R"({"kind": "AddApplications", "payloadType": "AddApplicationsMessage",
             "payload": {"applications": [{"appId": "calc", "displayName": "Calculator"}]}})");
    const auto messages = delegate->messages();
    ASSERT_EQ(messages.size(), 2u);
    ASSERT_TRUE(messages[0].logonResultMessage);
    EXPECT_EQ(messages[0].messageType, dc::ServerMessageType::LogonResult);
    EXPECT_EQ(messages[0].logonResultMessage->error->errorCode, "E7");
    EXPECT_EQ(messages[0].logonResultMessage->certificateAuthFallback, dc::CertificateAuthFallback::Password);
    EXPECT_EQ(messages[1].addApplicationsMessage->applications.at(0).displayName, "Calculator");

    const auto lines = log->lines();
    const std::vector<std::string> expected = {
        "debug Received message from custom channel: kalvor.KalvorMessageChannel",
        "debug Handling message with type: LogonResult received from custom channel: kalvor.KalvorMessageChannel",
        "info Received LogonResultMessage notification message",
        "info Raising Data Channel Event For: LogonResult"};
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), expected);
    EXPECT_EQ(delegate->linesBefore[0], 4u) << "the delegate is called after the lines";
}

TEST_F(DataChannelService, WhatCannotBeDispatchedGivesOneErrorLineEach) {
    struct Case {
        const char *name;
        std::function<void()> send;
        const char *error;
    };
    const Case cases[] = {
        {"garbage", [&] { pushHex("7b226e6f74"); }, nullptr},
        {"no kind",
         [&] { push(R"({"kind": null, "payloadType": "LogonMessage", "payload": {"requestId": "r"}})"); },
         "KalvorDataChannelService onReceivedCustomChannelMessage had error: Received server message type is nil"},
        {"missing payload",
         [&] { push(R"({"kind": "LogonResult", "payload": null})"); },
         "KalvorDataChannelService handleServerMessage has LogonResultMessage nil"},
        {"no delegate",
         [&] {
             service->configure(agent, nullptr);
             push(R"({"kind": "ClearApplications", "payloadType": "ClearApplicationsMessage", "payload": {}})");
         },
         "KalvorDataChannelService raiseResponseRecievedEvent has dataChannelNotificationDelegate nil"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        c.send();
        const auto errors = log->messages(Level::error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("Received message could not be processed: ", 0), 0u) << errors[0];
        if (c.error != nullptr) {
            EXPECT_EQ(errors[0], std::string("Received message could not be processed: ") + c.error);
        }
        EXPECT_TRUE(log->messages(Level::warning).empty());
    }
    EXPECT_TRUE(delegate->messages().empty());
}

TEST_F(DataChannelService, OnlyTheAgentsChannelIsRead) {
    const char *form = R"({"kind": "RequestDisplayLogonForm", "payloadType": "RequestDisplayLogonFormMessage",
                           "payload": {"passwordLogonEnabled": true}})";
    for (const char *channel : {"other.KalvorMessageChannel", "kalvor.Clipboard", "kalvor.KalvorMessageChannel2"}) {
        SCOPED_TRACE(channel);
        log->clear();
        push(form, channel);
        EXPECT_EQ(
            log->messages(Level::warning),
            std::vector<std::string>{
                std::string("Dropped message from custom channel: ") + channel + " (not the data channel)"});
        EXPECT_TRUE(log->messages(Level::error).empty());
        EXPECT_EQ(linesStartingWith(Level::debug, "Handling message"), 0);
    }
    EXPECT_TRUE(delegate->messages().empty());
    push(form);
    EXPECT_EQ(delegate->messages().size(), 1u);
}

TEST_F(DataChannelService, ACertificateMessageAnswersTheRequestWaitingForItsIdAndOtherwiseNotifies) {
    push(R"({"kind": "GetUserLogonCertificate", "payloadType": "GetUserLogonCertificateMessage",
             "payload": {"requestId": "agent-1"}})");
    ASSERT_EQ(delegate->messages().size(), 1u);
    EXPECT_EQ(delegate->messages()[0].getUserLogonCertificateMessage->requestId, "agent-1");
    EXPECT_TRUE(log->contains(Level::info, "Received GetUserLogonCertificateMessage notification message"));

    agent->script("GetUserLogonCertificateResponse", R"([{"do": "answer", "payload": {"success": false}}])");
    auto answered = start(service->sendGetUserLogonCertificateResponseAsync({"agent-1", true, "user", "CERT", "KEY"}));
    const auto answer = answered->value();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->requestId, requestIds()[0]);
    EXPECT_EQ(answer->success, false) << "the agent's answer is returned as it is";
    EXPECT_EQ(delegate->messages().size(), 1u);
}

TEST_F(DataChannelService, NoLogLineHoldsAPasswordOrAPrivateKey) {
    const std::string password = "pw-7Gq2!xZ";
    const std::string key = "-----BEGIN PRIVATE KEY-----MIIEvQIBADANBgkqhkiG9w0BAQEFAASC";
    ASSERT_TRUE(start(service->logonRequestAsync({"user-1", password}))->value());
    ASSERT_TRUE(
        start(service->sendGetUserLogonCertificateResponseAsync({"agent-1", true, "user-1", "CERT", key}))->value());
    push(
        R"({"kind": "GetImageBuilderCredentials", "payloadType": "GetImageBuilderCredentialsMessage",
             "payload": {"requestId": "nobody", "password": ")" +
        password + R"("}})");
    const auto recorded = agent->requests();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(*recorded[0].find("logonReq")->find("password")->ifString(), password) << "the secret did travel";
    EXPECT_EQ(*recorded[1].find("getUserLogonCertificateResponse")->find("privateKey")->ifString(), key);
    ASSERT_GT(log->lines().size(), 10u);
    for (const auto &line : log->lines()) {
        EXPECT_EQ(line.find(password), std::string::npos) << line;
        EXPECT_EQ(line.find("PRIVATE KEY"), std::string::npos) << line;
        EXPECT_EQ(line.find("MIIEv"), std::string::npos) << line;
    }
}

} // namespace servicestest::kalvordatachannel
