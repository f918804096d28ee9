/*
 * Drives the logging pipeline end to end: a formatter builds a line, a channel carries it and a
 * writer puts it in a file or stream. Tests install a logger as the process-wide one, log through
 * the macros, then uninstall it and clean it up before reading the output back. That order
 * matters, because clean-up is what drains lines still queued on a background thread. The output
 * is matched against one line pattern, whose captures are level, date, thread id, subject and
 * message. The remaining tests cover rejected options, level names and the text form of thread
 * ids.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/error.h>
#include <tazu/common/log_pipeline.h>
#include <tazu/common/logging.h>
#include <tazu/common/thread.h>

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/tazu-logger-XXXXXX";
        // mkdtemp replaces the X characters in the buffer itself, so the template has to be a
        // writable array and not a string literal.
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

std::vector<std::string> readLines(const fs::path &file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// Reads a stream that is still open. It flushes pending output and rewinds first, since the
// position is at the end after writing.
std::vector<std::string> readLines(FILE *file) {
    fflush(file);
    rewind(file);
    std::vector<std::string> lines;
    std::string current;
    int c = 0;
    while ((c = fgetc(file)) != EOF) {
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(c));
        }
    }
    // Characters left over mean the last line had no line feed. The path overload cannot notice
    // this, because getline also accepts an unterminated last line.
    EXPECT_TRUE(current.empty()) << "unterminated last line: " << current;
    return lines;
}

// "[LEVEL] [2024-05-01T12:00:00Z] [00000001700a3000] [subject] - message"
const std::regex
    kLine(R"(^\[([A-Z]+)\] \[(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)\] \[([0-9a-f]{16})\] \[([^\]]+)\] - (.*)$)");

struct Writers {
    int threads;
    int lines;
};

// Each thread sends numbered lines through whichever logger is currently installed. The writer
// counts are captured by reference, which holds because the threads are joined before this
// function returns.
void logManyFromThreads(const Writers &w) {
    std::vector<std::thread> threads;
    for (int t = 0; t < w.threads; ++t) {
        threads.emplace_back([t, &w] {
            for (int i = 0; i < w.lines; ++i) {
                // The run of x characters varies from 50 (i % 7 == 0) to 230 (i % 7 == 6), so a
                // line torn or mixed with another shows up as a wrong length.
                TAZU_LOGF_INFO(
                    TAZU_LS_COMMON_GENERAL, "thread %d line %d %s", t, i, std::string(50 + (i % 7) * 30, 'x').c_str());
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
}

// Every line is whole and well formed, and each thread's lines come in the order it sent them.
void checkLines(const std::vector<std::string> &lines, const Writers &w) {
    // ASSERT macros return from this function only; the calling test carries on after a failure
    // here.
    ASSERT_EQ(static_cast<size_t>(w.threads * w.lines), lines.size());
    // Holds the next line number expected for each thread; operator[] starts an unseen thread at
    // 0.
    std::map<int, int> next;
    std::set<std::string> thread_ids;
    for (const auto &line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, kLine)) << line;
        EXPECT_EQ("INFO", m[1].str());
        EXPECT_EQ("tazu-c-common", m[4].str());
        thread_ids.insert(m[3].str());
        int t = -1;
        int i = -1;
        char tail[512] = {0};
        // The width 511 leaves room for the terminating NUL in tail, well above the 230 characters
        // the longest line carries.
        ASSERT_EQ(3, sscanf(m[5].str().c_str(), "thread %d line %d %511s", &t, &i, tail)) << line;
        EXPECT_EQ(next[t], i) << line;
        next[t] = i + 1;
        EXPECT_EQ(static_cast<size_t>(50 + (i % 7) * 30), strlen(tail));
    }
    EXPECT_EQ(static_cast<size_t>(w.threads), thread_ids.size());
}

struct LoggerFixture : ::testing::Test {
    commontest::CommonTables tables;
    TempDir dir;
    // Also runs after an ASSERT has left the test body early, so the global logger does not keep
    // pointing at a logger that was local to that body.
    void TearDown() override { tazu_logger_set(nullptr); }
};

TEST_F(LoggerFixture, StandardLoggerWritesWholeLinesToAFileFromManyThreads) {
    fs::path file = dir.path / "client.log";
    tazu_logger logger{};
    // The options are level, file name and open stream; this test gives a name and leaves the
    // stream null.
    tazu_logger_standard_options options{TAZU_LL_INFO, file.c_str(), nullptr};
    ASSERT_EQ(0, tazu_logger_init_standard(&logger, tazu_default_allocator(), &options));
    tazu_logger_set(&logger);
    Writers w{8, 250};
    logManyFromThreads(w);
    // Clean-up drains the background thread: everything sent is in the file afterwards.
    tazu_logger_set(nullptr);
    // The logger is uninstalled first, so no macro can reach it while it is being torn down.
    // Reading the file before this call could miss queued lines.
    tazu_logger_clean_up(&logger);
    checkLines(readLines(file), w);
}

TEST_F(LoggerFixture, ForegroundPipelineWritesWholeLinesToAStream) {
    FILE *stream = tmpfile();
    ASSERT_NE(nullptr, stream);
    tazu_log_writer writer{};
    // Passing an open stream instead of a name makes the writer borrow it, which is why the test
    // closes it itself at the end.
    tazu_log_writer_file_options writer_options{nullptr, stream};
    ASSERT_EQ(0, tazu_log_writer_init_file(&writer, tazu_default_allocator(), &writer_options));
    tazu_log_formatter formatter{};
    tazu_log_formatter_standard_options formatter_options{TAZU_DATE_FORMAT_ISO_8601};
    ASSERT_EQ(0, tazu_log_formatter_init_default(&formatter, tazu_default_allocator(), &formatter_options));
    tazu_log_channel channel{};
    // A foreground channel has no background thread to drain, so lines are written as part of the
    // logging call and the writer must cope with six concurrent callers.
    ASSERT_EQ(0, tazu_log_channel_init_foreground(&channel, tazu_default_allocator(), &writer));
    tazu_logger logger{};
    // This logger is assembled from parts the test created and still owns, so each part is cleaned
    // up separately below.
    ASSERT_EQ(
        0,
        tazu_logger_init_from_external(
            &logger, tazu_default_allocator(), &formatter, &channel, &writer, TAZU_LL_TRACE));
    tazu_logger_set(&logger);
    Writers w{6, 200};
    logManyFromThreads(w);
    tazu_logger_set(nullptr);
    // Cleaning up the logger leaves the external stages alone; the channel, formatter and writer
    // are still there to be cleaned up in the loop.
    tazu_logger_clean_up(&logger);
    checkLines(readLines(stream), w);
    // Each stage's clean-up is harmless twice.
    for (int i = 0; i < 2; ++i) {
        tazu_log_channel_clean_up(&channel);
        tazu_log_formatter_clean_up(&formatter);
        tazu_log_writer_clean_up(&writer);
        tazu_logger_clean_up(&logger);
    }
    // The writer did not own the stream: it is still open.
    EXPECT_EQ(0, fclose(stream));
}

TEST_F(LoggerFixture, LineCarriesLevelDateThreadAndSubject) {
    FILE *stream = tmpfile();
    tazu_logger logger{};
    // The threshold is WARN, so of the four calls below the INFO one is dropped and three lines
    // remain.
    tazu_logger_standard_options options{TAZU_LL_WARN, nullptr, stream};
    ASSERT_EQ(0, tazu_logger_init_standard(&logger, tazu_default_allocator(), &options));
    tazu_logger_set(&logger);
    // Taken before logging and used only to compare the year, since the exact second of the line
    // is not known to the test.
    time_t before = time(nullptr);
    TAZU_LOGF_ERROR(TAZU_LS_COMMON_THREAD, "id=%p: broke", static_cast<void *>(&logger));
    TAZU_LOGF_WARN(TAZU_LS_COMMON_IO, "static: careful");
    TAZU_LOGF_INFO(TAZU_LS_COMMON_IO, "static: dropped");
    // A library that never registered its subjects.
    TAZU_LOGF_ERROR(static_cast<tazu_log_subject_t>(20 * 1024), "unregistered");
    tazu_logger_set(nullptr);
    tazu_logger_clean_up(&logger);
    auto lines = readLines(stream);
    fclose(stream);
    ASSERT_EQ(3u, lines.size());
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, kLine)) << lines[0];
    EXPECT_EQ("ERROR", m[1].str());
    EXPECT_EQ("thread", m[4].str());
    // Sixteen hex digits plus the NUL. The line was logged from this same thread, so its id field
    // must equal the current thread's text.
    char tid[17];
    ASSERT_EQ(0, tazu_thread_id_t_to_string(tazu_thread_current_thread_id(), tid, sizeof(tid)));
    EXPECT_EQ(tid, m[3].str());
    struct tm tm_now {};
    gmtime_r(&before, &tm_now);
    char year[8];
    strftime(year, sizeof(year), "%Y", &tm_now);
    EXPECT_EQ(year, m[2].str().substr(0, 4));
    // Checks that %p prints with a 0x prefix at the very start of the message.
    EXPECT_EQ(0u, m[5].str().find("id=0x"));
    ASSERT_TRUE(std::regex_match(lines[1], m, kLine));
    EXPECT_EQ("WARN", m[1].str());
    EXPECT_EQ("common-io", m[4].str());
    EXPECT_EQ("static: careful", m[5].str());
    ASSERT_TRUE(std::regex_match(lines[2], m, kLine));
    EXPECT_EQ("Unknown", m[4].str());
}

TEST_F(LoggerFixture, FileWriterAppendsToAnExistingLog) {
    fs::path file = dir.path / "existing.log";
    {
        // The inner scope closes the stream, so the earlier line is on disk before the logger
        // opens the same file.
        std::ofstream out(file);
        out << "earlier line\n";
    }
    tazu_logger logger{};
    tazu_logger_standard_options options{TAZU_LL_INFO, file.c_str(), nullptr};
    ASSERT_EQ(0, tazu_logger_init_standard(&logger, tazu_default_allocator(), &options));
    tazu_logger_set(&logger);
    TAZU_LOGF_INFO(TAZU_LS_COMMON_GENERAL, "later line");
    tazu_logger_set(nullptr);
    tazu_logger_clean_up(&logger);
    auto lines = readLines(file);
    // A writer that truncated on opening would leave one line here instead of two.
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("earlier line", lines[0]);
    EXPECT_NE(std::string::npos, lines[1].find("later line"));
}

TEST_F(LoggerFixture, FileWriterNeedsExactlyOneOfNameAndFile) {
    tazu_log_writer writer{};
    // Naming a file and also handing over a stream is ambiguous, while giving neither leaves
    // nowhere to write; both count as invalid arguments.
    tazu_log_writer_file_options both{"/tmp/x.log", stderr};
    EXPECT_EQ(-1, tazu_log_writer_init_file(&writer, tazu_default_allocator(), &both));
    EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());
    tazu_log_writer_file_options neither{nullptr, nullptr};
    EXPECT_EQ(-1, tazu_log_writer_init_file(&writer, tazu_default_allocator(), &neither));
    EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());
    tazu_logger logger{};
    // The parent directory does not exist, so the open fails. The error has to travel from the
    // writer up through the standard logger's set-up.
    fs::path missing = dir.path / "missing" / "x.log";
    tazu_logger_standard_options options{TAZU_LL_INFO, missing.c_str(), nullptr};
    EXPECT_EQ(-1, tazu_logger_init_standard(&logger, tazu_default_allocator(), &options));
    EXPECT_EQ(TAZU_ERROR_FILE_INVALID_PATH, tazu_last_error());
}

TEST_F(LoggerFixture, NoallocLoggerCutsLongLinesAndKeepsTheLineFeed) {
    fs::path file = dir.path / "noalloc.log";
    tazu_logger logger{};
    tazu_logger_standard_options options{TAZU_LL_DEBUG, file.c_str(), nullptr};
    ASSERT_EQ(0, tazu_logger_init_noalloc(&logger, tazu_default_allocator(), &options));
    tazu_logger_set(&logger);
    TAZU_LOGF_DEBUG(TAZU_LS_COMMON_GENERAL, "short");
    // At 20000 characters the message cannot fit the fixed line buffer, so it is cut rather than
    // allocated for.
    TAZU_LOGF_DEBUG(TAZU_LS_COMMON_GENERAL, "%s", std::string(20000, 'y').c_str());
    TAZU_LOGF_TRACE(TAZU_LS_COMMON_GENERAL, "dropped");
    // The level can change on a live logger: the same kind of TRACE call is dropped before this
    // line and kept after it.
    EXPECT_EQ(0, tazu_logger_set_log_level(&logger, TAZU_LL_TRACE));
    TAZU_LOGF_TRACE(TAZU_LS_COMMON_GENERAL, "now kept");
    tazu_logger_set(nullptr);
    tazu_logger_clean_up(&logger);
    auto lines = readLines(file);
    ASSERT_EQ(3u, lines.size());
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, kLine));
    EXPECT_EQ("short", m[5].str());
    EXPECT_EQ(8190u, lines[1].size()); // 8192 bytes with the line feed and the NUL
    // The cut falls inside the message, so the last visible character is still y. The line feed
    // survives, or the third line would have been glued onto this one.
    EXPECT_EQ('y', lines[1].back());
    EXPECT_NE(std::string::npos, lines[2].find("now kept"));
}

TEST(LoggerInterface, NullLoggerAdmitsNothingAndHasNoLevel) {
    // Uses no fixture and relies on no logger being installed. The conditional lookup then gives
    // null, while the plain lookup still returns a usable object.
    EXPECT_EQ(nullptr, tazu_logger_get_conditional(TAZU_LS_COMMON_GENERAL, TAZU_LL_ERROR));
    ASSERT_NE(nullptr, tazu_logger_get());
    EXPECT_EQ(-1, tazu_logger_set_log_level(tazu_logger_get(), TAZU_LL_INFO));
    // The built-in null logger exists but does not support changing its level, which is a
    // different error from passing no logger at all.
    EXPECT_EQ(TAZU_ERROR_UNIMPLEMENTED, tazu_last_error());
    EXPECT_EQ(-1, tazu_logger_set_log_level(nullptr, TAZU_LL_INFO));
    EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());
}

TEST(LoggerInterface, LevelTextsRoundTrip) {
    struct Case {
        const char *text;
        int want; // -1: rejected
    };
    const Case cases[] = {
        {"NONE", 0},
        {"fatal", 1},
        {"Error", 2},
        {"warn", 3},
        {"INFO", 4},
        {"debug", 5},
        {"TRACE", 6},
        {"WARNING", -1},
        {"", -1},
        {"INF", -1}};
    // Matching ignores case but needs the whole name: "fatal" gives 1, while "WARNING" and the
    // prefix "INF" are refused.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        tazu_log_level level = TAZU_LL_NONE;
        if (c.want < 0) {
            EXPECT_EQ(-1, tazu_string_to_log_level(c.text, &level));
            EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());
        } else {
            ASSERT_EQ(0, tazu_string_to_log_level(c.text, &level));
            EXPECT_EQ(c.want, level);
            const char *back = nullptr;
            ASSERT_EQ(0, tazu_log_level_to_string(level, &back));
            // Compared without case, because the table spells the names in mixed case and the
            // library returns its own spelling.
            EXPECT_STRCASEEQ(c.text, back);
        }
    }
    EXPECT_EQ(-1, tazu_string_to_log_level(nullptr, nullptr));
    // Levels run from 0 (NONE) to 6 (TRACE), so 7 is the first value out of range.
    EXPECT_EQ(-1, tazu_log_level_to_string(static_cast<tazu_log_level>(7), nullptr));
    EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());
    // With a valid level a null output pointer is accepted, so the call can serve as a pure range
    // check.
    EXPECT_EQ(0, tazu_log_level_to_string(TAZU_LL_TRACE, nullptr));
}

TEST(LoggerInterface, ThreadIdTextNeedsSeventeenBytes) {
    // One byte short: the sixteen digits would fit but the terminating NUL would not.
    char small[16];
    EXPECT_EQ(-1, tazu_thread_id_t_to_string(tazu_thread_current_thread_id(), small, sizeof(small)));
    EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());
    char text[17];
    ASSERT_EQ(0, tazu_thread_id_t_to_string(tazu_thread_current_thread_id(), text, sizeof(text)));
    EXPECT_TRUE(std::regex_match(std::string(text), std::regex("[0-9a-f]{16}")));
    pthread_t self = pthread_self();
    uint64_t value = 0;
    // Builds the expected text independently, by copying the raw bytes of the pthread_t into an
    // integer and printing it zero-padded to sixteen digits. This requires a pthread_t no larger
    // than eight bytes.
    memcpy(&value, &self, sizeof(self));
    char want[17];
    snprintf(want, sizeof(want), "%016llx", static_cast<unsigned long long>(value));
    EXPECT_STREQ(want, text);
}

} // namespace
