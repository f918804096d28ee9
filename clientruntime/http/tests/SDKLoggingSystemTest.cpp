/*
 * Checks how SDKLoggingSystem installs its log handlers into the process-wide LoggingSystem, and
 * how SDKLogLevel converts to text, JSON and platform levels. Factories are added first, then
 * initialize makes the set-up, and from then on LoggingSystem::makeHandler decides which handler a
 * label gets. The tests look at the result only through that call, telling handlers apart by their
 * type and level. Because the set-up is state shared by the process, the fixture clears it around
 * each test that uses it.
 */
#include "clientruntime/SDKLoggingSystem.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/logging/StreamLogHandler.h"
#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The process's logging takes one set-up, so each suite that makes one is a CTest entry, and so a process, of its
// own; each also forgets its set-up at the end, for a run of the whole executable in one process.
namespace {

using namespace clientruntime;
using platform::logging::Level;
using platform::logging::LoggingSystem;

// A factory that notes each label it is asked to build for, and returns a recording handler at a
// fixed level. Giving factories different levels lets a test tell from the handler's level which
// factory made it.
class Factory final : public SDKLogHandlerFactory {
public:
    Factory(std::string label, Level level) : label_(std::move(label)), level_(level) {}
    [[nodiscard]] std::string label() const override { return label_; }
    std::shared_ptr<platform::logging::LogHandler> construct(const std::string &label) override {
        constructed.push_back(label);
        return std::make_shared<testsupport::RecordingHandler>(level_);
    }
    // Public so that tests can check how often, and for which labels, the factory was used. An
    // empty list means it was never asked.
    std::vector<std::string> constructed;

private:
    std::string label_;
    Level level_;
};

class ForgetsTheSetUp : public ::testing::Test {
protected:
    // Clearing beforehand matters as well, since a set-up left by other code in the process would
    // make the first initialize here change nothing.
    void SetUp() override { LoggingSystem::resetForTesting(); }
    void TearDown() override { LoggingSystem::resetForTesting(); }
};

// Makes a new handler on each call. For a label with a factory, that also adds an entry to the
// factory's constructed list.
Level handlerLevel(const std::string &label) {
    return LoggingSystem::makeHandler(label)->logLevel();
}

// The cast gives null for a handler of another type, so this tells the standard output fallback
// from a factory's handler.
bool isStandardOutput(const std::string &label) {
    return std::dynamic_pointer_cast<platform::logging::StreamLogHandler>(LoggingSystem::makeHandler(label)) != nullptr;
}

using SDKLoggingSystemSetUp = ForgetsTheSetUp;
// The alias gives the suite its own name while sharing the fixture, which is what lets it be a
// separate CTest entry.
TEST_F(SDKLoggingSystemSetUp, OneSetUpFromManyTasksGivesUnknownLabelsStandardOutputAtItsLevel) {
    SDKLoggingSystem system;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // Eight threads call initialize on the same object, each blocking until its own call is
        // done. The object is captured by reference, so the threads are joined before it goes out
        // of scope.
        threads.emplace_back([&system] { platform::async::syncWait(system.initialize(SDKLogLevel::notice)); });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(system.isInitialized());
    EXPECT_TRUE(LoggingSystem::isBootstrapped());
    EXPECT_TRUE(isStandardOutput("anything"));
    EXPECT_EQ(handlerLevel("anything"), Level::notice);
}

using SDKLoggingSystemFactories = ForgetsTheSetUp;
TEST_F(SDKLoggingSystemFactories, ALabelGetsTheHandlerOfTheLastFactoryAddedUnderIt) {
    SDKLoggingSystem system;
    // Two factories share a label but differ in level, so error or debug on the resulting handler
    // shows which of them won.
    auto first = std::make_shared<Factory>("CRTClientEngine", Level::error);
    auto second = std::make_shared<Factory>("CRTClientEngine", Level::debug);
    auto other = std::make_shared<Factory>("Other", Level::warning);
    system.add(first);
    system.add(second);
    system.add(other);
    platform::async::syncWait(system.initialize(SDKLogLevel::trace));
    EXPECT_EQ(handlerLevel("CRTClientEngine"), Level::debug);
    EXPECT_EQ(handlerLevel("Other"), Level::warning);
    EXPECT_FALSE(isStandardOutput("Other"));
    EXPECT_TRUE(first->constructed.empty());
    // Exactly one entry, because handlerLevel has been called once for this label. Another lookup
    // placed above this line would add a second one.
    EXPECT_EQ(second->constructed, std::vector<std::string>{"CRTClientEngine"});
    // Labels match exactly.
    EXPECT_TRUE(isStandardOutput("crtclientengine"));
    // The fallback takes the level passed to initialize. Trace differs from the levels of the
    // factories, so it cannot have come from one of them.
    EXPECT_EQ(handlerLevel("crtclientengine"), Level::trace);
}

using SDKLoggingSystemLaterInitialize = ForgetsTheSetUp;
TEST_F(SDKLoggingSystemLaterInitialize, ChangesNothingAndFactoriesAddedAfterTheSetUpStayUnused) {
    SDKLoggingSystem system;
    platform::async::syncWait(system.initialize(SDKLogLevel::error));
    auto late = std::make_shared<Factory>("Late", Level::trace);
    system.add(late);
    // Asks for a different level on purpose: had this call taken effect, the checks below would
    // see trace instead of error.
    platform::async::syncWait(system.initialize(SDKLogLevel::trace));
    EXPECT_EQ(handlerLevel("x"), Level::error);
    EXPECT_TRUE(isStandardOutput("Late"));
    EXPECT_EQ(handlerLevel("Late"), Level::error);
    // The late factory was never asked for a handler, even though its label has just been looked
    // up twice.
    EXPECT_TRUE(late->constructed.empty());

    // A set-up made by someone else first stays; the system still counts itself initialised.
    SDKLoggingSystem another;
    platform::async::syncWait(another.initialize(SDKLogLevel::debug));
    EXPECT_TRUE(another.isInitialized());
    EXPECT_EQ(handlerLevel("x"), Level::error);
}

// Needs no fixture, as it works on values alone and leaves the process's logging untouched.
TEST(SDKLogLevel, TextsAreTheCaseNamesInOrderAndMapOntoTheLoggingLevels) {
    const std::pair<SDKLogLevel, const char *> kLevels[] = {
        {SDKLogLevel::trace, "trace"},
        {SDKLogLevel::debug, "debug"},
        {SDKLogLevel::info, "info"},
        {SDKLogLevel::notice, "notice"},
        {SDKLogLevel::warning, "warning"},
        {SDKLogLevel::error, "error"},
        {SDKLogLevel::critical, "critical"},
    };
    // Fatal, because the loop uses one index for both lists. It also fails when a level is added
    // without a row here.
    ASSERT_EQ(std::size(kLevels), allSDKLogLevels.size());
    for (std::size_t i = 0; i < std::size(kLevels); ++i) {
        const auto [level, text] = kLevels[i];
        SCOPED_TRACE(text);
        EXPECT_EQ(allSDKLogLevels[i], level);
        EXPECT_EQ(rawValue(level), text);
        EXPECT_EQ(sdkLogLevelFromRawValue(text), level);
        EXPECT_EQ(platform::logging::levelName(platformLevel(level)), text);
        // The level is encoded inside an array, so the expected text for trace is ["trace"].
        EXPECT_EQ(platform::foundation::encodeJson(std::vector<SDKLogLevel>{level}), std::string("[\"") + text + "\"]");
    }
    // Matching is exact: abbreviations, other letter case, surrounding spaces and unknown words
    // give no level, with no nearest match or default.
    for (const char *other : {"warn", "WARNING", "", "fatal", " info"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(sdkLogLevelFromRawValue(other), std::nullopt);
    }
    using platform::foundation::decodeJson;
    EXPECT_EQ(decodeJson<std::vector<SDKLogLevel>>(R"(["warning"])"), std::vector<SDKLogLevel>{SDKLogLevel::warning});
    // In JSON an unknown text is an error, whereas the plain lookup above gives an empty optional.
    EXPECT_THROW((void)decodeJson<std::vector<SDKLogLevel>>(R"(["warn"])"), platform::foundation::DecodingError);
}

} // namespace
