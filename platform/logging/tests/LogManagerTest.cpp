/*
 * Tests LogManager through its public calls: each test bootstraps it, gets loggers by label, logs,
 * and then reads the log files or the captured standard output. Records reach the files by way of
 * LogQueue, so a test has to drain the queue before it looks at a file. The manager, the
 * environment variables, the umask and the output capture belong to the whole process, so the
 * fixture resets the manager around each test, and two tests cannot share a process at the same
 * time. File rotation depends on a clock that moves only when a test stores a new time.
 */
#include "platform/logging/LogManager.h"
#include "platform/core/ThreadIdentity.h"
#include "platform/logging/FileLogHandler.h"
#include "platform/logging/LogQueue.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/logging/MultiplexLogHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <sys/stat.h>

namespace {

using platform::logging::Level;
using platform::logging::LogManager;
using platform::logging::LogQueue;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 2026-12-16 18:04:22.123 UTC
const auto kStart = std::chrono::system_clock::time_point(std::chrono::milliseconds(1797444262123LL));
// The label given to bootstrap, which makes it the default logger's label. It must stay equal to
// the first key of folderMap, or its file would not land in logs/client.
const std::string kAppLabel = "quorvel-client-manager";

// Maps labels to folders relative to the home folder. A label without an entry gets a folder of
// its own name, as "unmapped" does in the placement test.
std::map<std::string, std::string> folderMap() {
    return {{"quorvel-client-manager", "logs/client"}, {"mivo", "logs/mivo"}, {"metrics", "metrics"}};
}

// Returns the whole file as text. A file that cannot be opened reads as an empty string, so a
// missing log shows up as a failed comparison and not as an exception.
std::string read(const fs::path &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counts matches, moving on by one character after each, so overlapping ones count too: "aa"
// occurs twice in "aaa".
std::size_t countOf(const std::string &text, const std::string &needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

// A home folder of its own, local time in UTC, a wall clock moved by hand, and a fresh set-up.
class LogManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/log-manager-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home_ = pattern;
        setenv("QUORVEL_HOME", home_.c_str(), 1);
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the new TZ value, so that local times in records and archive
        // names come out as UTC on every machine.
        tzset();
        LogManager::resetForTesting();
        now_ = kStart;
        // The callback reads a member of this fixture, so it must not be called once the fixture
        // is gone.
        LogManager::setClockForTesting([this] { return now_.load(); });
    }

    void TearDown() override {
        // Drain first: records still queued would otherwise be written while or after the home
        // folder is deleted.
        LogQueue::drain();
        LogManager::resetForTesting();
        fs::remove_all(home_);
    }

    // Bootstraps and returns what the set-up printed.
    std::string bootstrap(Level level) {
        ::testing::internal::CaptureStdout();
        // The capture around this call means the helper must not be used while a test has its own
        // capture open, as GoogleTest allows just one at a time.
        LogManager::bootstrap(kAppLabel, folderMap(), level);
        return ::testing::internal::GetCapturedStdout();
    }

    // Drains the queue and then reads a file below the home folder, so the text holds what was
    // logged before the call. A drain that reports failure fails the test but still lets the read
    // go on.
    std::string fileOf(const std::string &relative) {
        EXPECT_TRUE(LogQueue::drain());
        return read(home_ / relative);
    }

    // Lists the names in a folder, sorted because directory iteration has no fixed order. The live
    // file comes before its archives, since '.' sorts before '_': "mivo.log", then
    // "mivo_2026-12-16_180523.log". A missing folder throws.
    std::vector<std::string> filesIn(const std::string &relative) const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(home_ / relative)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path home_;
    // Atomic because the clock may be read on one thread while another stores a new time; the
    // record line test stores it from a second thread.
    std::atomic<std::chrono::system_clock::time_point> now_;
};

// Fixes the full text of a record: local time with milliseconds, level, thread, file and line,
// function, message. Critical is written as "Severe".
TEST_F(LogManagerTest, WritesTheRecordLineByteForByte) {
    std::string printed = bootstrap(Level::trace);
    EXPECT_NE(printed.find("Logger initialized\n"), std::string::npos) << printed;
    auto logger = platform::logging::getLogger();
    EXPECT_EQ(logger.label(), kAppLabel);
    EXPECT_EQ(LogManager::defaultLoggerLabel(), kAppLabel);

    ::testing::internal::CaptureStdout();
    // The expected text counts from this line: the error call is four lines below the first call
    // and the critical call six. Adding or removing a line, even a comment, between here and the
    // last call breaks the comparison.
    const auto line = __LINE__ + 1;
    logger.info("hello world");
    std::thread([&] {
        platform::core::QueueLabelScope queue("com.quorvel.upload");
        now_ = kStart + 1s;
        logger.error("from a queue");
        platform::core::setCurrentThreadName("worker");
        logger.critical("from a named thread");
    }).join();
    (void)::testing::internal::GetCapturedStdout();

    const std::string file = "LogManagerTest.cpp:";
    // The queue label names the thread in the second record. In the third the label scope is still
    // open, yet "worker" appears, so a thread name set explicitly wins over the queue label.
    EXPECT_EQ(
        fileOf("logs/client/quorvel-client-manager.log"),
        "2026-12-16 18:04:22.123 [Info] [main] [" + file + std::to_string(line) + "] TestBody > hello world\n" +
            "2026-12-16 18:04:23.123 [Error] [com.quorvel.upload] [" + file + std::to_string(line + 4) +
            "] TestBody > from a queue\n" + "2026-12-16 18:04:23.123 [Severe] [worker] [" + file +
            std::to_string(line + 6) + "] TestBody > from a named thread\n");
}

// The files know no notice level. A set-up at notice is therefore lowered to info, since a
// threshold above info would lose the notices that are written as "[Info]".
TEST_F(LogManagerTest, WritesNoticeAsInfoAndReportsInfoForANoticeSetUp) {
    bootstrap(Level::notice);
    ::testing::internal::CaptureStdout();
    auto logger = LogManager::getLogger("mivo");
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_EQ(logger.logLevel(), Level::info);
    logger.debug("not written");
    logger.notice("a notice");
    logger.warning("a warning");
    std::string text = fileOf("logs/mivo/mivo.log");
    EXPECT_NE(text.find("[Info] [main]"), std::string::npos) << text;
    EXPECT_NE(text.find("> a notice\n"), std::string::npos);
    EXPECT_NE(text.find("[Warning]"), std::string::npos);
    EXPECT_EQ(text.find("not written"), std::string::npos);
    EXPECT_EQ(text.find("[Notice]"), std::string::npos);
}

TEST_F(LogManagerTest, PlacesEachLabelsFileInItsFolder) {
    struct Case {
        const char *label;
        const char *file;
    };
    const Case kCases[] = {
        {"quorvel-client-manager", "logs/client/quorvel-client-manager.log"},
        {"mivo", "logs/mivo/mivo.log"},
        {"metrics", "metrics/metrics.log"},
        {"unmapped", "unmapped/unmapped.log"},
    };
    bootstrap(Level::info);
    ::testing::internal::CaptureStdout();
    // The message is JSON because the metrics label drops plain text; the same record can then be
    // used for all four cases.
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.label);
        LogManager::getLogger(c.label).warning("{\"where\":1}");
        EXPECT_NE(fileOf(c.file).find("{\"where\":1}\n"), std::string::npos);
    }
    (void)::testing::internal::GetCapturedStdout();
}

// A label counts as a metrics label when "metrics" occurs anywhere in it, in lower case:
// "sessionmetrics" does, "Metrics" does not. Such a file takes only messages whose first character
// after white space opens a JSON object, and writes them without the usual record prefix.
TEST_F(LogManagerTest, KeepsOnlyJsonLinesUnderAMetricsLabel) {
    struct Case {
        const char *label;
        bool metrics;
    };
    const Case kCases[] = {
        {"metrics", true},
        {"metrics-session", true},
        {"app-metrics-x", true},
        {"sessionmetrics", true},
        {"Metrics", false},
    };
    bootstrap(Level::trace);
    ::testing::internal::CaptureStdout();
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.label);
        auto logger = LogManager::getLogger(c.label);
        // The casts rely on getLogger returning a multiplex handler whose first entry is the file
        // handler. A change to that order has to be made here as well.
        auto *multiplex = dynamic_cast<platform::logging::MultiplexLogHandler *>(logger.handler().get());
        ASSERT_NE(multiplex, nullptr);
        auto *file = dynamic_cast<platform::logging::FileLogHandler *>(multiplex->handlers().front().get());
        ASSERT_NE(file, nullptr);
        logger.info("  {\"metric\":\"OnStartup\",\"value\":12}");
        logger.info("plain words");
        logger.info("\n\t {\"indented\":true}");
        logger.debug("{\"level\":\"debug\"}");
        std::string text = fileOf(std::string(c.label) + "/" + c.label + ".log");
        if (c.metrics) {
            // Metrics files stay at info although the set-up asked for trace, which is why the
            // debug record is missing from the text below even though it is JSON.
            EXPECT_EQ(file->backendLogger()->outputLevel(), platform::logging::BackendLevel::info);
            EXPECT_EQ(text, "  {\"metric\":\"OnStartup\",\"value\":12}\n\n\t {\"indented\":true}\n");
        } else {
            EXPECT_EQ(file->backendLogger()->outputLevel(), platform::logging::BackendLevel::verbose);
            EXPECT_EQ(countOf(text, "\n"), 5u) << text; // all four records, one with an embedded newline
            EXPECT_NE(text.find("[Info] [main] ["), std::string::npos);
            EXPECT_NE(text.find("> plain words\n"), std::string::npos);
        }
    }
    (void)::testing::internal::GetCapturedStdout();
}

TEST_F(LogManagerTest, RotatesTheLogAtOneMebibyteWithTheDateSuffix) {
    bootstrap(Level::info);
    ::testing::internal::CaptureStdout();
    auto logger = LogManager::getLogger("mivo");
    (void)::testing::internal::GetCapturedStdout();
    const std::string payload(4000, 'x');
    int written = 0;
    // The loop relies on getLogger having created the file already; without it no record would be
    // written and the listing below would fail.
    while (fs::exists(home_ / "logs/mivo/mivo.log") && fs::file_size(home_ / "logs/mivo/mivo.log") < 1'048'576) {
        logger.info(payload + std::to_string(written++));
        // Draining after each record keeps file_size up to date. Otherwise the loop could queue
        // many more records than the limit needs and break the upper bound checked below.
        LogQueue::drain();
    }
    EXPECT_EQ(filesIn("logs/mivo"), (std::vector<std::string>{"mivo.log"})) << "full, but not yet rotated";
    // Far less than the hour after which logs rotate, so size alone causes this rotation. The
    // suffix 180523 is 18:04:22 plus 61 seconds, which shows that the archive is named after the
    // moment of rotation and not after the file's creation.
    now_ = kStart + 61s;
    logger.info("after the limit");
    ++written;
    LogQueue::drain();
    EXPECT_EQ(filesIn("logs/mivo"), (std::vector<std::string>{"mivo.log", "mivo_2026-12-16_180523.log"}));
    std::string archived = read(home_ / "logs/mivo/mivo_2026-12-16_180523.log");
    std::string live = read(home_ / "logs/mivo/mivo.log");
    EXPECT_GE(archived.size(), 1'048'576u);
    // A record is 4000 characters plus a prefix and a counter, less than 4200 in all. The archive
    // may pass the limit by no more than the one record that crossed it.
    EXPECT_LT(archived.size(), 1'048'576u + 4200u);
    // The payload holds no newline, so newlines equal records and the sum over both files shows
    // that rotation neither drops nor repeats one.
    EXPECT_EQ(countOf(archived, "\n") + countOf(live, "\n"), static_cast<std::size_t>(written)) << "no line lost";
    EXPECT_NE(live.find("> after the limit\n"), std::string::npos);
}

// Checks both sides of the age limit. One second before it the file stays; at exactly the limit
// the next record rotates it first and then goes into the new file, so the archive holds two
// records.
TEST_F(LogManagerTest, RotatesAfterAnHourForLogsAndFiveMinutesForMetrics) {
    struct Case {
        const char *label;
        const char *folder;
        std::chrono::seconds interval;
        const char *archive;
    };
    const Case kCases[] = {
        {"mivo", "logs/mivo", 3600s, "mivo_2026-12-16_190422.log"},
        {"metrics", "metrics", 300s, "metrics_2026-12-16_180922.log"},
    };
    bootstrap(Level::info);
    ::testing::internal::CaptureStdout();
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.label);
        // The case before has moved the clock forward, so it goes back to the start before this
        // label's file is created and its age begins to count.
        now_ = kStart;
        auto logger = LogManager::getLogger(c.label);
        logger.info("{\"n\":1}");
        now_ = kStart + c.interval - 1s;
        logger.info("{\"n\":2}");
        LogQueue::drain();
        EXPECT_EQ(filesIn(c.folder).size(), 1u);
        now_ = kStart + c.interval;
        logger.info("{\"n\":3}");
        LogQueue::drain();
        EXPECT_EQ(filesIn(c.folder), (std::vector<std::string>{std::string(c.label) + ".log", c.archive}));
        std::string archived = read(home_ / c.folder / c.archive);
        EXPECT_EQ(countOf(archived, "\n"), 2u) << archived;
    }
    (void)::testing::internal::GetCapturedStdout();
}

// Logs name the user; the upload collects them from here.
TEST_F(LogManagerTest, KeepsLogAndMetricFilesToTheUserWhateverTheUmask) {
    // A mask of zero removes no permission bits, so private modes can come only from the logging
    // code itself. The mask is put back only after the queue is drained, so that the files are
    // made under it.
    const mode_t saved = ::umask(0);
    bootstrap(Level::info);
    ::testing::internal::CaptureStdout();
    platform::logging::getLogger().info("the user's name is here");
    auto metrics = LogManager::getLogger("metrics");
    metrics.info("{\"n\":1}");
    LogQueue::drain();
    now_ = kStart + 300s; // the metrics file rotates: its archive stays private too
    metrics.info("{\"n\":2}");
    LogQueue::drain();
    (void)::testing::internal::GetCapturedStdout();
    ::umask(saved);
    // Yields 0 when stat fails, which matches neither expected mode, so a missing path fails the
    // check.
    const auto modeOf = [](const fs::path &path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    };
    // "logs" is only a parent of the mapped folder, yet it has to be private as well.
    for (const char *folder : {"logs", "logs/client", "metrics"}) {
        EXPECT_EQ(modeOf(home_ / folder), 0700u) << folder;
    }
    std::size_t files = 0;
    for (const char *folder : {"logs/client", "metrics"}) {
        for (const auto &entry : fs::directory_iterator(home_ / folder)) {
            EXPECT_EQ(modeOf(entry.path()), 0600u) << entry.path();
            ++files;
        }
    }
    // Without this count the loop above would pass on empty folders. After 300 seconds only the
    // metrics file is old enough to rotate, hence one application file and two metric files.
    EXPECT_EQ(files, 3u) << "the application's log, the metric file and its archive";
}

// Both loggers write to files, but only the one with the bootstrapped label also gets a console
// handler.
TEST_F(LogManagerTest, WritesToStandardOutputOnlyForTheApplicationLabel) {
    bootstrap(Level::info);
    ::testing::internal::CaptureStdout();
    auto app = LogManager::getLogger(kAppLabel);
    auto mivo = LogManager::getLogger("mivo");
    std::string creation = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(countOf(creation, "consoleLogger created with label: quorvel-client-manager, level: info\n"), 1u)
        << creation;
    EXPECT_EQ(countOf(creation, "consoleLogger created"), 1u);
    EXPECT_NE(creation.find("FileLogHandler created with label: mivo, level: Info, file: file://"), std::string::npos);

    ::testing::internal::CaptureStdout();
    app.info("application line");
    mivo.info("library line");
    // There is no drain before this, so the console line has to be written by the time info
    // returns; only the files are read after a drain.
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("application line"), std::string::npos) << out;
    EXPECT_EQ(out.find("library line"), std::string::npos) << out;
    EXPECT_NE(fileOf("logs/mivo/mivo.log").find("library line"), std::string::npos);
}

TEST_F(LogManagerTest, MakesOneLoggerPerLabelEvenWhenThreadsAskAtOnce) {
    bootstrap(Level::info);
    ::testing::internal::CaptureStdout();
    constexpr int kThreads = 16;
    std::atomic<int> ready{0};
    std::vector<const void *> handlers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            // Holds each thread until all sixteen have started, so that the first requests for the
            // label really compete.
            while (ready.load() < kThreads) {
                std::this_thread::yield();
            }
            // Each thread writes its own element of a vector that is already full size, so no lock
            // is needed; the joins make the values visible to the test.
            handlers[t] = LogManager::getLogger("mivo").handler().get();
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    auto again = LogManager::getLogger("mivo");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::set<const void *>(handlers.begin(), handlers.end()).size(), 1u);
    EXPECT_EQ(again.handler().get(), handlers[0]);
    // Equal pointers alone would not reveal a second handler that was built and thrown away; its
    // creation message would.
    EXPECT_EQ(countOf(out, "FileLogHandler created with label: mivo,"), 1u) << out;
}

// A level change replaces the logger kept for the label and does not alter the old one. Code that
// holds a logger keeps its old level until it asks again, and both write to the same file
// meanwhile.
TEST_F(LogManagerTest, ChangeLogLevelMakesANewLoggerAndLeavesHeldOnesAlone) {
    bootstrap(Level::info);
    ::testing::internal::CaptureStdout();
    auto held = LogManager::getLogger("mivo");
    LogManager::changeLogLevel("mivo", Level::error);
    auto fresh = LogManager::getLogger("mivo");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(countOf(out, "FileLogHandler created with label: mivo,"), 2u);
    EXPECT_NE(held.handler(), fresh.handler());
    EXPECT_EQ(held.logLevel(), Level::info);
    EXPECT_EQ(fresh.logLevel(), Level::error);
    held.info("held writes info");
    fresh.info("fresh drops info");
    fresh.error("fresh writes error");
    std::string text = fileOf("logs/mivo/mivo.log");
    EXPECT_NE(text.find("held writes info"), std::string::npos);
    EXPECT_EQ(text.find("fresh drops info"), std::string::npos);
    EXPECT_NE(text.find("fresh writes error"), std::string::npos);
}

TEST_F(LogManagerTest, FallsBackToTheHomeFolderWhenTheLabelsFolderCannotBeMade) {
    bootstrap(Level::info);
    // A plain file named "logs" makes it impossible to create logs/mivo. The temporary stream
    // closes at the end of the statement, so the file is there before the folder is requested.
    std::ofstream(home_ / "logs") << "a file where a folder should be";
    ::testing::internal::CaptureStdout();
    fs::path folder = LogManager::getLogFolder("mivo");
    auto logger = LogManager::getLogger("mivo");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(folder, home_);
    EXPECT_NE(
        out.find(
            "Could not create " + (home_ / "logs/mivo").string() +
            " for Log with label: mivo folder -> fallback to appDataFolder. error: "),
        std::string::npos)
        << out;
    logger.info("still logged");
    EXPECT_NE(fileOf("mivo.log").find("still logged"), std::string::npos);
}

TEST_F(LogManagerTest, RefusesASecondBootstrapAndKeepsTheFirst) {
    bootstrap(Level::info);
    EXPECT_THROW(LogManager::bootstrap("other-label", {}, Level::trace), std::logic_error);
    EXPECT_EQ(LogManager::defaultLoggerLabel(), kAppLabel);
    ::testing::internal::CaptureStdout();
    // Shows that the first folder map survived: with the empty map of the refused call, the folder
    // would carry the label's name.
    EXPECT_EQ(LogManager::getLogFolder(kAppLabel), home_ / "logs/client");
    (void)::testing::internal::GetCapturedStdout();
}

// Bootstrapping also sets the default logger of LoggingSystem, so code that knows nothing of
// LogManager still logs to the application's file.
TEST_F(LogManagerTest, RoutesPlatformFailuresToTheApplicationLog) {
    bootstrap(Level::info);
    ::testing::internal::CaptureStdout();
    platform::logging::LoggingSystem::defaultLogger().error("a detached task failed");
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_NE(fileOf("logs/client/quorvel-client-manager.log").find("> a detached task failed"), std::string::npos);
}

} // namespace
