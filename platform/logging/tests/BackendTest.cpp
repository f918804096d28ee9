/*
 * Tests the path of a backend record: composing the line, formatters, filters, and the console and
 * rotating file destinations. Output goes through the log queue, so the tests drain it before they
 * look at captured lines, standard output or files. A fixed date, the UTC zone and a clock moved
 * by hand make line dates and archive names exact. The rotation tests work on real files in a
 * temporary folder.
 */
#include "platform/logging/BackendLogger.h"
#include "platform/logging/ConsoleDestination.h"
#include "platform/logging/Destination.h"
#include "platform/logging/LogQueue.h"
#include "platform/logging/RotatingFileDestination.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <fcntl.h>

namespace {

using namespace platform::logging;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// 2026-12-16 18:04:22.123 UTC
const auto kDate = std::chrono::system_clock::time_point(std::chrono::milliseconds(1797444262123LL));

// Dates are formatted in local time, so the expected strings hold only with the zone pinned. The
// setting applies to the whole process and is not undone.
class Utc {
public:
    Utc() {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// Keeps lines in memory instead of writing them. The lock and the copy returned by lines() let the
// test thread read while the queue's thread may be adding.
class CapturingDestination final : public Destination {
public:
    using Destination::Destination;
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

protected:
    void write(std::string line) override {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

BackendRecord record(BackendLevel level, std::string message) {
    BackendRecord r;
    r.level = level;
    r.message = std::move(message);
    r.function = "run";
    // A full path on purpose: the expected line shows Foo.cpp alone.
    r.file = "/src/app/Foo.cpp";
    r.line = 42;
    r.thread = "main";
    r.date = kDate;
    return r;
}

TEST(Destination, ComposesTheRecordLineFieldByField) {
    Utc utc;
    struct Case {
        const char *name;
        LineFields fields;
        const char *want;
    };
    // The flags go by position: the identifier is second, the level third and the function
    // seventh. The default leaves the identifier out although the record carries one, and without
    // fields the "> " separator disappears as well.
    const Case kCases[] = {
        {"all file fields", LineFields{}, "2026-12-16 18:04:22.123 [Info] [main] [Foo.cpp:42] run > hello"},
        {"no fields", LineFields{false, false, false, false, false, false, false}, "hello"},
        {"identifier only", LineFields{false, true, false, false, false, false, false}, "[backend] > hello"},
        {"level and function", LineFields{false, false, true, false, false, false, true}, "[Info] run > hello"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        CapturingDestination destination("d");
        destination.setLineFields(c.fields);
        BackendRecord r = record(BackendLevel::info, "hello");
        r.loggerIdentifier = "backend";
        EXPECT_EQ(destination.compose(r), c.want);
    }
}

class Prefix final : public RecordFormatter {
public:
    std::string format(const BackendRecord &, std::string composed) const override { return "<" + composed + ">"; }
    std::string_view description() const override { return "Prefix"; }
};

class DropSecret final : public RecordFilter {
public:
    bool exclude(const BackendRecord &record, const std::string &composed) const override {
        // One condition reads the raw record and the other the composed text, so the test covers
        // both arguments.
        return record.message.find("secret") != std::string::npos || composed.find("drop") != std::string::npos;
    }
    std::string_view description() const override { return "DropSecret"; }
};

// The logger has a level of its own, and each destination then applies its level, formatters and
// filters independently: a record dropped by one can still appear in the other.
TEST(BackendLogger, PassesAdmittedRecordsThroughFormattersAndFiltersOfEachDestination) {
    auto logger = std::make_shared<BackendLogger>("backend");
    logger->setOutputLevel(BackendLevel::debug);
    auto plain = std::make_shared<CapturingDestination>("plain");
    plain->setLineFields(LineFields{false, false, true, false, false, false, false});
    plain->setOutputLevel(BackendLevel::warning);
    auto shaped = std::make_shared<CapturingDestination>("shaped");
    shaped->setLineFields(LineFields{false, false, false, false, false, false, false});
    shaped->addFormatter(std::make_shared<Prefix>());
    shaped->addFilter(std::make_shared<DropSecret>());
    logger->addDestination(plain);
    logger->addDestination(shaped);

    // Verbose lies below the logger's debug level and reaches neither destination. The info record
    // below passes the logger but not plain, which starts at warning.
    logger->log(record(BackendLevel::verbose, "below the logger"));
    logger->log(record(BackendLevel::info, "info"));
    logger->log(record(BackendLevel::error, "error"));
    // The filter sits on shaped alone, so this record and the next still appear in plain.
    logger->log(record(BackendLevel::error, "a secret"));
    logger->log(record(BackendLevel::error, "please drop"));
    logger->log(record(BackendLevel::none, "none is never written"));
    // Without the drain the comparison could run before the queue has delivered the records.
    ASSERT_TRUE(LogQueue::drain());
    EXPECT_EQ(
        plain->lines(), (std::vector<std::string>{"[Error] > error", "[Error] > a secret", "[Error] > please drop"}));
    EXPECT_EQ(shaped->lines(), (std::vector<std::string>{"<info>", "<error>"}));
}

TEST(ConsoleDestination, WritesComposedLinesToStandardOutputOnTheLogQueue) {
    Utc utc;
    auto logger = std::make_shared<BackendLogger>("console");
    auto console = std::make_shared<ConsoleDestination>("console.out", ConsoleDestination::Stream::standardOutput);
    console->setLineFields(LineFields{true, false, true, false, false, false, false});
    logger->addDestination(console);
    ::testing::internal::CaptureStdout();
    logger->log(record(BackendLevel::warning, "to the console"));
    // The line must be out before the capture ends, or it would be missing from the captured text.
    ASSERT_TRUE(LogQueue::drain());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "2026-12-16 18:04:22.123 [Warning] > to the console\n");
}

TEST(BackendLevel, DescribesEachLevelWithItsWord) {
    const char *words[] = {
        "Verbose", "Debug", "Info", "Notice", "Warning", "Error", "Severe", "Alert", "Emergency", "None"};
    // Also pins the numbering: the levels run from 0 for Verbose to 9 for None in the order of the
    // words.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(description(static_cast<BackendLevel>(i)), words[i]);
    }
}

// A temporary folder and a wall clock that tests move by hand.
class RotatingFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a literal.
        char pattern[] = "/tmp/rotating-file-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        now_ = kDate;
    }
    void TearDown() override { fs::remove_all(dir_); }

    RotatingFileOptions options(std::size_t maxSize, std::chrono::seconds interval, std::size_t archives) {
        RotatingFileOptions o;
        o.path = dir_ / "app.log";
        o.identifier = "app.fileDestination";
        o.maxFileSize = maxSize;
        o.maxTimeInterval = interval;
        o.maxArchivedFiles = archives;
        // Reads now_ at each call, so moving now_ changes the time for a destination that already
        // exists. The lambda holds this, so the destination must not outlive the fixture.
        o.clock = [this] { return now_.load(); };
        return o;
    }

    std::shared_ptr<RotatingFileDestination>
    make(std::size_t maxSize, std::chrono::seconds interval, std::size_t archives = 10) {
        auto d = std::make_shared<RotatingFileDestination>(options(maxSize, interval, archives));
        d->setLineFields(LineFields{false, false, false, false, false, false, false});
        return d;
    }

    // Returns after the queue has drained, so the tests can read the files straight away. A failed
    // assertion leaves this helper, not the calling test.
    void send(Destination &d, const std::string &message) {
        d.send(record(BackendLevel::info, message));
        ASSERT_TRUE(LogQueue::drain());
    }

    static std::string read(const fs::path &path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified. In the sorted result '-' comes before '.' and '.' before
        // '_', so app.log leads and a name with a counter precedes the one without.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Constructed before SetUp runs, so the zone is set before the first date is formatted.
    Utc utc_;
    fs::path dir_;
    // Atomic because the clock may be read on the queue's thread while the test sets the time.
    std::atomic<std::chrono::system_clock::time_point> now_;
};

TEST_F(RotatingFileTest, RotatesOnceTheFileHasReachedItsSizeWithADatedSuffix) {
    auto d = make(20, 3600s);
    send(*d, "0123456789"); // 11 bytes
    send(*d, "0123456789"); // 22 bytes: over the limit, but the check is before a write
    EXPECT_EQ(files(), (std::vector<std::string>{"app.log"}));
    now_ = now_.load() + 5s;
    // Finds 22 bytes against a limit of 20 and rotates. The suffix is the time of the rotation,
    // 18:04:22 plus 5 seconds, and not the time the file was started.
    send(*d, "third");
    EXPECT_EQ(files(), (std::vector<std::string>{"app.log", "app_2026-12-16_180427.log"}));
    EXPECT_EQ(read(dir_ / "app_2026-12-16_180427.log"), "0123456789\n0123456789\n");
    EXPECT_EQ(read(dir_ / "app.log"), "third\n");
}

TEST_F(RotatingFileTest, RotatesAfterTheTimeIntervalButNotAnEmptyFile) {
    auto d = make(1'048'576, 300s);
    now_ = now_.load() + 400s; // nothing written yet: no archive for an empty file
    // The interval has expired but the file is empty, so its start moves to this moment. The next
    // write comes 299 seconds later and stays; one more second makes exactly 300, which counts as
    // expired. The suffix is 18:04:22 plus 700 seconds, or 18:16:02.
    send(*d, "first");
    now_ = now_.load() + 299s;
    send(*d, "second");
    EXPECT_EQ(files(), (std::vector<std::string>{"app.log"}));
    now_ = now_.load() + 1s;
    send(*d, "third");
    EXPECT_EQ(files(), (std::vector<std::string>{"app.log", "app_2026-12-16_181602.log"}));
    EXPECT_EQ(read(dir_ / "app_2026-12-16_181602.log"), "first\nsecond\n");
}

TEST_F(RotatingFileTest, NeverOverwritesAnArchiveOfTheSameSecond) {
    // With a limit of one byte, each write after the first finds a file that is full and rotates.
    // The clock stands still, so the three archives compete for one name and take no counter, -1
    // and -2.
    auto d = make(1, 3600s);
    for (const char *line : {"a", "b", "c", "d"}) {
        send(*d, line);
    }
    EXPECT_EQ(
        files(),
        (std::vector<std::string>{
            "app.log", "app_2026-12-16_180422-1.log", "app_2026-12-16_180422-2.log", "app_2026-12-16_180422.log"}));
    EXPECT_EQ(read(dir_ / "app_2026-12-16_180422.log"), "a\n");
    EXPECT_EQ(read(dir_ / "app_2026-12-16_180422-2.log"), "c\n");
    EXPECT_EQ(read(dir_ / "app.log"), "d\n");
}

TEST_F(RotatingFileTest, KeepsOnlyTheNewestArchives) {
    auto d = make(1, 3600s, 3);
    for (int i = 0; i < 6; ++i) {
        send(*d, "line " + std::to_string(i));
        now_ = now_.load() + 1s;
    }
    EXPECT_EQ(
        files(),
        (std::vector<std::string>{
            "app.log", "app_2026-12-16_180425.log", "app_2026-12-16_180426.log", "app_2026-12-16_180427.log"}));
    EXPECT_EQ(read(dir_ / "app_2026-12-16_180425.log"), "line 2\n");
}

TEST_F(RotatingFileTest, ArchivesAFileLeftByAnEarlierRunInsteadOfTruncatingIt) {
    fs::create_directories(dir_);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // destination is made.
    std::ofstream(dir_ / "app.log") << "from the last run\n";
    // The archive is made here, in the constructor, before the first line is sent.
    auto d = make(1'048'576, 3600s);
    send(*d, "new run");
    EXPECT_EQ(files(), (std::vector<std::string>{"app.log", "app_2026-12-16_180422.log"}));
    EXPECT_EQ(read(dir_ / "app_2026-12-16_180422.log"), "from the last run\n");
    EXPECT_EQ(read(dir_ / "app.log"), "new run\n");
}

TEST_F(RotatingFileTest, DestinationsOfOnePathShareTheFileAndItsRotation) {
    auto first = make(1'048'576, 3600s);
    // Finds the path in the registry and joins the File that is already open, so the lines below
    // land in one file in the order they are sent.
    auto second = make(1'048'576, 3600s);
    send(*first, "one");
    send(*second, "two");
    send(*first, "three");
    EXPECT_EQ(files(), (std::vector<std::string>{"app.log"}));
    EXPECT_EQ(read(dir_ / "app.log"), "one\ntwo\nthree\n");
}

// What a program this process starts would get of |path|: the descriptors of this process open on it that lack
// close-on-exec, and how many are open on it at all.
std::pair<int, int> inheritableAndOpen(const fs::path &path) {
    int inheritable = 0;
    int open = 0;
    // Linux lists a process's open descriptors here as links named by number. A link follows a
    // rename, so a descriptor left open on a rotated file would show up under the archive's name.
    for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // A link that cannot be read yields an empty path, which does not match and is skipped.
        if (fs::read_symlink(entry.path(), error) != path) {
            continue;
        }
        ++open;
        const int flags = ::fcntl(std::stoi(entry.path().filename().string()), F_GETFD);
        inheritable += flags >= 0 && (flags & FD_CLOEXEC) == 0 ? 1 : 0;
    }
    return {inheritable, open};
}

TEST_F(RotatingFileTest, KeepsTheLiveFileCloseOnExecAcrossRotations) {
    auto d = make(10, 3600s);
    // Eleven bytes with the newline, over the limit of 10, so the next send rotates and the
    // descriptor is checked both before and after reopening.
    send(*d, "first line");
    EXPECT_EQ(inheritableAndOpen(dir_ / "app.log"), std::make_pair(0, 1)) << "opened";
    send(*d, "second line");
    ASSERT_EQ(files(), (std::vector<std::string>{"app.log", "app_2026-12-16_180422.log"}));
    EXPECT_EQ(inheritableAndOpen(dir_ / "app.log"), std::make_pair(0, 1)) << "opened again by the rotation";
    EXPECT_EQ(inheritableAndOpen(dir_ / "app_2026-12-16_180422.log"), std::make_pair(0, 0)) << "the archive closed";
    EXPECT_EQ(read(dir_ / "app.log"), "second line\n");
    // An exact comparison: an extra bit for group or others fails as well.
    EXPECT_EQ(fs::status(dir_ / "app.log").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(RotatingFileTest, CreatesMissingFolders) {
    RotatingFileOptions o = options(100, 3600s, 10);
    // Two folder levels are missing here, so creating just the last one would not be enough.
    o.path = dir_ / "logs" / "client" / "app.log";
    auto d = std::make_shared<RotatingFileDestination>(o);
    send(*d, "x");
    EXPECT_TRUE(fs::exists(o.path));
}

} // namespace
