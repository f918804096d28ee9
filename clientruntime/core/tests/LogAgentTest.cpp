#include "clientruntime/StandardLogAgent.h"

#include "platform/foundation/JsonCoding.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

using namespace clientruntime;
using platform::logging::Level;
using platform::logging::LoggingSystem;

// Every logger made while it lives records into one handler at the given threshold.
class RecordingLogging {
public:
    explicit RecordingLogging(Level threshold) : handler_(std::make_shared<testsupport::RecordingHandler>(threshold)) {
        LoggingSystem::resetForTesting();
        LoggingSystem::bootstrap([handler = handler_](const std::string &) { return handler; });
    }
    ~RecordingLogging() { LoggingSystem::resetForTesting(); }

    [[nodiscard]] testsupport::RecordingHandler &handler() const { return *handler_; }

private:
    std::shared_ptr<testsupport::RecordingHandler> handler_;
};

TEST(LogAgentLevel, MapsByPositionAndReadsOnlyItsOwnTexts) {
    struct Case {
        LogAgentLevel level;
        const char *text;
        Level platform;
    };
    const Case cases[] = {
        {LogAgentLevel::trace, "trace", Level::trace},
        {LogAgentLevel::debug, "debug", Level::debug},
        {LogAgentLevel::info, "info", Level::info},
        {LogAgentLevel::notice, "notice", Level::notice},
        {LogAgentLevel::warn, "warn", Level::warning},
        {LogAgentLevel::error, "error", Level::error},
        {LogAgentLevel::fatal, "fatal", Level::critical},
    };
    ASSERT_EQ(std::size(cases), allLogAgentLevels.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(allLogAgentLevels[i], cases[i].level);
        EXPECT_EQ(rawValue(cases[i].level), cases[i].text);
        EXPECT_EQ(logAgentLevelFromRawValue(cases[i].text), cases[i].level);
        EXPECT_EQ(platformLevel(cases[i].level), cases[i].platform);
    }
    for (const char *other : {"warning", "critical", "Info", "INFO", " info", ""}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(logAgentLevelFromRawValue(other), std::nullopt);
    }
}

TEST(LogAgentLevel, IsCodedAsItsText) {
    using platform::foundation::decodeJson;
    using Levels = std::vector<LogAgentLevel>;
    const std::string text = platform::foundation::encodeJson(Levels{LogAgentLevel::warn, LogAgentLevel::fatal});
    EXPECT_EQ(text, R"(["warn","fatal"])");
    EXPECT_EQ(decodeJson<Levels>(text), (Levels{LogAgentLevel::warn, LogAgentLevel::fatal}));
    EXPECT_THROW((void)decodeJson<Levels>(R"(["warning"])"), platform::foundation::DecodingError);
}

TEST(StandardLogAgent, HandsEachLevelToTheHandlerWithItsSource) {
    RecordingLogging logging(Level::trace);
    const StandardLogAgent agent("Wrenfold.URI", LogAgentLevel::fatal); // the level given is not applied
    EXPECT_EQ(agent.name(), "Wrenfold.URI");

    agent.trace("t", "Wrenfold/URI.swift", "build()", 1);
    agent.debug("d", "Wrenfold/URI", "build()", 2);
    agent.info("i", "Wrenfold/Sub/URI", "build()", 3);
    agent.notice("n", "/absolute/path", "run", 4);
    agent.warn("w", "URI", "run", 5);
    agent.error("e", "Wrenfold/URI", "run", 6);
    agent.fatal("f", "", "run", 7);

    struct Want {
        Level level;
        const char *message;
        const char *source;
    };
    const Want want[] = {
        {Level::trace, "t", "Wrenfold"},
        {Level::debug, "d", "Wrenfold"},
        {Level::info, "i", "Wrenfold"},
        {Level::notice, "n", ""}, // the module before the first "/": none
        {Level::warning, "w", "n/a"},
        {Level::error, "e", "Wrenfold"},
        {Level::critical, "f", "n/a"},
    };
    const auto entries = logging.handler().entries();
    ASSERT_EQ(entries.size(), std::size(want));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(want[i].message);
        EXPECT_EQ(entries[i].level, want[i].level);
        EXPECT_EQ(entries[i].message, want[i].message);
        EXPECT_EQ(entries[i].source, want[i].source);
        EXPECT_EQ(entries[i].label, "Wrenfold.URI");
        EXPECT_EQ(entries[i].line, i + 1);
        EXPECT_EQ(entries[i].metadata, std::nullopt);
    }
    EXPECT_EQ(entries[0].file, "Wrenfold/URI.swift");
    EXPECT_EQ(entries[0].function, "build()");
}

TEST(StandardLogAgent, ARecordBelowTheThresholdEvaluatesNothing) {
    RecordingLogging logging(Level::info);
    const StandardLogAgent agent("agent");
    int evaluated = 0;
    auto message = [&] {
        ++evaluated;
        return std::string("expensive");
    };
    agent.debug(message, "Wrenfold/URI", "f", 1);
    agent.log(
        LogAgentLevel::trace,
        message,
        [&] {
            ++evaluated;
            return std::optional<LogAgent::Metadata>();
        },
        [&] {
            ++evaluated;
            return std::string("source");
        },
        "file",
        "f",
        2);
    EXPECT_EQ(evaluated, 0);
    EXPECT_TRUE(logging.handler().entries().empty());

    agent.info(message, "Wrenfold/URI", "f", 3);
    EXPECT_EQ(evaluated, 1);
    EXPECT_EQ(logging.handler().lines(), std::vector<std::string>{"info expensive"});
}

TEST(StandardLogAgent, PassesMetadataAndSourceAsGiven) {
    RecordingLogging logging(Level::trace);
    const StandardLogAgent agent("agent");
    agent.log(
        LogAgentLevel::error,
        "with metadata",
        [] {
            return std::optional<LogAgent::Metadata>(LogAgent::Metadata{{"request", "42"}, {"empty", ""}});
        },
        "Custom",
        "file.cpp",
        "f",
        9);
    agent.log(
        LogAgentLevel::error, "none", [] { return std::optional<LogAgent::Metadata>(); }, "S", "file.cpp", "f", 10);
    const auto entries = logging.handler().entries();
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_TRUE(entries[0].metadata.has_value());
    EXPECT_EQ(entries[0].metadata->size(), 2u);
    EXPECT_EQ(entries[0].metadata->at("request").description(), "42");
    EXPECT_EQ(entries[0].metadata->at("empty").description(), "");
    EXPECT_EQ(entries[0].source, "Custom");
    EXPECT_EQ(entries[1].metadata, std::nullopt);
}

} // namespace
