#include "clientruntime/LoggerMiddleware.h"

#include "support/StepsFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using namespace clientruntime;
using namespace pipelinetest;
using platform::logging::Level;
using Strings = std::vector<std::string>;

// A seekable stream that counts how often a log text asks it what it holds.
class CountingStream final : public Stream {
public:
    [[nodiscard]] std::int64_t position() const override { return 0; }
    [[nodiscard]] std::optional<std::int64_t> length() const override { return 2; }
    [[nodiscard]] bool isEmpty() const override { return false; }
    [[nodiscard]] bool isSeekable() const override {
        ++asked;
        return true;
    }
    std::optional<Data> read(std::size_t) override { return std::nullopt; }
    platform::async::Task<std::optional<Data>> readAsync(std::size_t) override { co_return std::nullopt; }
    std::optional<Data> readToEnd() override { return Data{'h', 'i'}; }
    platform::async::Task<std::optional<Data>> readToEndAsync() override { co_return Data{'h', 'i'}; }
    void seek(std::int64_t) override {}
    void write(const Data &) override {}
    void close() override {}
    void closeWithError(std::exception_ptr) override {}

    mutable std::atomic<int> asked{0};
};

Sent callWith(ClientLogMode mode, RecordingLogging &logging, bool withLogger = true) {
    Operation op;
    Builder builder = op.builder();
    ContextBuilder attributes;
    if (withLogger) {
        attributes.withLogger(logging.agent);
    }
    builder.attributes(attributes.build());
    builder.interceptors().add(LoggerMiddleware<Input, Output>(mode));
    return sendThrough(builder, [](HTTPRequestBuilder &request) {
        request.withHeader("Authorization", "Sig Signature=secret").withHeader("X-Kexo-Security-Token", "token");
    });
}

TEST(LoggerMiddleware, WritesWhatEachModeSaysWithSecretsMasked) {
    struct Case {
        ClientLogMode mode;
        const char *request;  // which description of the request: "plain", "body", "noauth" or none
        const char *response; // "plain", "body" or none
    };
    const Case kCases[] = {
        {ClientLogMode::none, nullptr, nullptr},
        {ClientLogMode::request, "plain", nullptr},
        {ClientLogMode::requestWithBody, "body", nullptr},
        {ClientLogMode::response, nullptr, "plain"},
        {ClientLogMode::responseWithBody, nullptr, "body"},
        {ClientLogMode::requestAndResponse, "plain", "plain"},
        {ClientLogMode::requestAndResponseWithBody, "body", "body"},
        {ClientLogMode::requestWithoutAuthorizationHeader, "noauth", nullptr},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        RecordingLogging logging;
        const Sent sent = callWith(c.mode, logging);
        ASSERT_NE(sent.request, nullptr) << sent.error;
        Strings want;
        if (c.request != nullptr) {
            const std::string kind = c.request;
            want.push_back(
                "Request: " + (kind == "plain"  ? sent.request->description()
                               : kind == "body" ? sent.request->debugDescriptionWithBody()
                                                : sent.request->debugDescriptionWithoutAuthorizationHeader()));
        }
        if (c.response != nullptr) {
            want.push_back(
                "Response: " + (std::string(c.response) == "plain" ? sent.response->debugDescription()
                                                                   : sent.response->debugDescriptionWithBody()));
        }
        EXPECT_EQ(logging.handler->messages(Level::debug), want);
        EXPECT_EQ(logging.handler->entries().size(), want.size());
        for (const auto &entry : logging.handler->entries()) {
            EXPECT_EQ(entry.file, "ClientRuntime/LoggerMiddleware");
            EXPECT_EQ(
                entry.function,
                entry.message.starts_with("Request") ? "logRequest(logger:request:)" : "logResponse(logger:response:)");
            EXPECT_EQ(entry.message.find("secret"), std::string::npos) << entry.message;
            EXPECT_EQ(entry.message.find("token"), std::string::npos) << entry.message;
        }
    }
    // The texts themselves: the bodies as their debug texts, the secret values masked, the Authorization header
    // left out where the mode says so.
    RecordingLogging logging;
    (void)callWith(ClientLogMode::requestAndResponseWithBody, logging);
    const Strings messages = logging.handler->messages(Level::debug);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("Authorization: ***"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("RequestBody: 4 bytes"), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find("Set-Cookie: ***"), std::string::npos) << messages[1];
    EXPECT_NE(messages[1].find("ResponseBody: 2 bytes"), std::string::npos) << messages[1];
    RecordingLogging without;
    (void)callWith(ClientLogMode::requestWithoutAuthorizationHeader, without);
    EXPECT_EQ(without.handler->messages(Level::debug).at(0).find("Authorization"), std::string::npos);
}

TEST(LoggerMiddleware, BuildsNoDescriptionWhenDebugIsOffAndIsSilentWithoutALogger) {
    const auto stream = std::make_shared<CountingStream>();
    auto request = HTTPRequestBuilder().withBody(ByteStream::stream(stream)).build();
    {
        RecordingLogging logging(Level::info);
        logRequest(*logging.agent, *request, ClientLogMode::requestWithBody);
        EXPECT_EQ(stream->asked, 0);
        EXPECT_TRUE(logging.handler->entries().empty());
    }
    {
        RecordingLogging logging(Level::debug);
        logRequest(*logging.agent, *request, ClientLogMode::requestWithBody);
        EXPECT_GT(stream->asked, 0);
        EXPECT_EQ(logging.handler->entries().size(), 1u);
    }
    RecordingLogging logging;
    const Sent sent = callWith(ClientLogMode::requestAndResponseWithBody, logging, false);
    EXPECT_NE(sent.request, nullptr);
    EXPECT_TRUE(logging.handler->entries().empty());
}

} // namespace
