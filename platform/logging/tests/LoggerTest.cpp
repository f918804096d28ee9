/*
 * Tests the logging front end without files: Logger and its macros filter by level and attach the
 * call's location and metadata, MultiplexLogHandler passes records on, and StreamLogHandler prints
 * them. Most tests give a Logger a recording handler and compare the entries it kept. The
 * LoggingSystem tests change state shared by the whole process, so they reset it before and after
 * their work.
 */
#include "platform/logging/Logger.h"
#include "platform/core/CallbackGuard.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/logging/MultiplexLogHandler.h"
#include "platform/logging/StreamLogHandler.h"

#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace platform::logging;
using testsupport::RecordingHandler;

// The handler's level is the threshold and is itself admitted: at notice, the calls from notice to
// critical arrive and the three below do not.
TEST(Logger, AdmitsOnlyLevelsAtOrAboveTheHandlersLevel) {
    auto handler = std::make_shared<RecordingHandler>(Level::notice);
    Logger logger("app", handler);
    logger.trace("t");
    logger.debug("d");
    logger.info("i");
    logger.notice("n");
    logger.warning("w");
    logger.error("e");
    logger.critical("c");
    auto records = handler->entries();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].message, "n");
    EXPECT_EQ(records[0].level, Level::notice);
    EXPECT_EQ(records[3].level, Level::critical);
    EXPECT_EQ(records[3].label, "app");
}

// Covers the two ways to put off costly messages. A callable is invoked only if the level is
// enabled, and the macro checks the level before it evaluates its argument, which a plain function
// call could not do.
TEST(Logger, DoesNotMakeTheMessageOfADisabledLevel) {
    auto handler = std::make_shared<RecordingHandler>(Level::warning);
    Logger logger("app", handler);
    int made = 0;
    auto expensive = [&] {
        ++made;
        return std::string("made");
    };
    logger.debug(expensive);
    QLOG_INFO(logger, expensive());
    EXPECT_EQ(made, 0);
    logger.error(expensive);
    QLOG_WARNING(logger, expensive());
    // One call came from the callable passed to error and one from the macro at warning; the two
    // disabled calls above added nothing.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(handler->entries().size(), 2u);
}

TEST(Logger, CarriesFileFunctionAndLineOfTheCall) {
    auto handler = std::make_shared<RecordingHandler>(Level::trace);
    Logger logger("app", handler);
    // The two log calls must stay on the next two lines, with nothing between, because the
    // expected line numbers are counted from here.
    const auto line = __LINE__ + 1;
    logger.info("via source_location");
    QLOG_INFO(logger, "via macro");
    auto records = handler->entries();
    ASSERT_EQ(records.size(), 2u);
    for (const auto &record : records) {
        SCOPED_TRACE(record.message);
        EXPECT_NE(record.file.find("LoggerTest.cpp"), std::string::npos);
        // GoogleTest places a test's code in a method called TestBody, so that is the function
        // both ways of logging must report.
        EXPECT_EQ(record.function, "TestBody");
    }
    EXPECT_EQ(records[0].line, line);
    EXPECT_EQ(records[1].line, line + 1);
}

// Keeps "no metadata given" apart from "empty metadata given": the first arrives as an absent
// value, the second as a present but empty map.
TEST(Logger, PassesCallMetadataOnlyWhenGiven) {
    auto handler = std::make_shared<RecordingHandler>(Level::trace);
    Logger logger("app", handler);
    logger.info("plain");
    logger.info("with", Metadata{{"k", "v"}});
    logger.info("empty", Metadata{});
    auto records = handler->entries();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_FALSE(records[0].metadata.has_value());
    ASSERT_TRUE(records[1].metadata.has_value());
    EXPECT_EQ(records[1].metadata->at("k").description(), "v");
    ASSERT_TRUE(records[2].metadata.has_value());
    EXPECT_TRUE(records[2].metadata->empty());
}

TEST(SourceLocation, TakesTheBareFunctionNameOutOfASignature) {
    struct Case {
        const char *signature;
        const char *want;
    };
    // The rows hold what could mislead a simple search: "::" and spaces in the return type or the
    // parameters, template arguments on the class, text after the parameter list, a constructor
    // without a return type, and a name with no parentheses.
    const Case kCases[] = {
        {"void a::B::run(int)", "run"},
        {"int main()", "main"},
        {"std::vector<int> make(const std::string&)", "make"},
        {"void a::C<T>::go() [with T = int]", "go"},
        {"a::B::B()", "B"},
        {"plain", "plain"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.signature);
        EXPECT_EQ(bareFunctionName(c.signature), c.want);
    }
}

TEST(MultiplexLogHandler, GivesEachHandlerTheRecordsItsOwnLevelAdmits) {
    auto verbose = std::make_shared<RecordingHandler>(Level::debug);
    auto quiet = std::make_shared<RecordingHandler>(Level::error);
    auto multiplex = std::make_shared<MultiplexLogHandler>(std::vector<std::shared_ptr<LogHandler>>{verbose, quiet});
    Logger logger("app", multiplex);
    // The multiplex reports the lower of its handlers' levels, debug here. With the higher one,
    // Logger would drop info records before the verbose handler could see them.
    EXPECT_EQ(logger.logLevel(), Level::debug);
    logger.trace("dropped by both");
    logger.info("verbose only");
    logger.error("both");
    EXPECT_EQ(verbose->entries().size(), 2u);
    ASSERT_EQ(quiet->entries().size(), 1u);
    EXPECT_EQ(quiet->entries()[0].message, "both");

    // Setting the level overwrites it in both handlers, so their earlier difference is lost.
    logger.setLogLevel(Level::warning);
    EXPECT_EQ(verbose->logLevel(), Level::warning);
    EXPECT_EQ(quiet->logLevel(), Level::warning);

    logger.setMetadataValue("session", MetadataValue("s-1"));
    EXPECT_EQ(verbose->metadataValue("session"), MetadataValue("s-1"));
    EXPECT_EQ(quiet->metadataValue("session"), MetadataValue("s-1"));
    // An absent value removes the key rather than storing an empty one.
    logger.setMetadataValue("session", std::nullopt);
    EXPECT_FALSE(quiet->metadataValue("session").has_value());
}

// A null entry is refused at construction, as an empty list is.
TEST(MultiplexLogHandler, RejectsAnEmptyHandlerList) {
    EXPECT_THROW(MultiplexLogHandler({}), std::invalid_argument);
    EXPECT_THROW(MultiplexLogHandler({nullptr}), std::invalid_argument);
}

TEST(LoggingSystem, MakesHandlersThroughTheBootstrappedFactoryOnce) {
    LoggingSystem::resetForTesting();
    std::vector<std::string> labels;
    LoggingSystem::bootstrap([&](const std::string &label) {
        labels.push_back(label);
        return std::make_shared<RecordingHandler>(Level::trace);
    });
    // A second factory is refused with an exception and the first stays in use, as the labels
    // collected below show.
    EXPECT_THROW(LoggingSystem::bootstrap([](const std::string &) { return nullptr; }), std::logic_error);
    Logger a("alpha");
    Logger b("beta");
    // The factory runs once for each Logger built from a label alone, in the order of
    // construction.
    EXPECT_EQ(labels, (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_NE(dynamic_cast<RecordingHandler *>(a.handler().get()), nullptr);
    // The factory holds a reference to the local list of labels, so it must be dropped before this
    // test returns.
    LoggingSystem::resetForTesting();
}

// Setting a default logger also connects it to guardCallback, which catches the exception and
// reports it at error level as the callback's description, "threw:" and the exception's text.
TEST(LoggingSystem, SettingTheDefaultLoggerRoutesGuardedCallbackFailuresToIt) {
    LoggingSystem::resetForTesting();
    auto handler = std::make_shared<RecordingHandler>(Level::trace);
    LoggingSystem::setDefaultLogger(Logger("guard-test", handler));
    platform::core::guardCallback("A GTK clicked handler", [] { throw std::runtime_error("no portal"); });
    auto records = handler->entries();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::error);
    EXPECT_EQ(records[0].message, "A GTK clicked handler threw: no portal");
    LoggingSystem::resetForTesting();
    // The reporter is set in platform::core, so it is cleared there too, and a failure guarded
    // later cannot reach this test's logger.
    platform::core::setCallbackFailureReporter(nullptr);
}

TEST(StreamLogHandler, WritesOneLineWithLevelLabelMetadataAndMessage) {
    auto handler = StreamLogHandler::standardOutput("console-label");
    handler->setMetadataValue("a", MetadataValue("1"));
    Logger logger("console-label", handler);
    ::testing::internal::CaptureStdout();
    logger.warning("hello there", Metadata{{"b", "2"}});
    logger.debug("below info: not written");
    std::string out = ::testing::internal::GetCapturedStdout();
    // The handler's own metadata comes before that of the call, and the label appears twice. The
    // search starts at the space before the level, so whatever precedes it on the line is left
    // unchecked.
    EXPECT_NE(out.find(" warning console-label : a=1 b=2 [console-label] hello there\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("below info"), std::string::npos);
}

} // namespace
