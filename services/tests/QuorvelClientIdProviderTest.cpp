/*
 * Checks how the client identifier is made, kept in a text file below the home folder, reused by
 * later starts and put into the user agent. A provider reads the file on first use, replaces
 * content that is no valid identifier, and then keeps its answer in memory; when no folder is
 * available it falls back to a temporary identifier. The fixture supplies a temporary home and a
 * stand-alone main bundle whose name decides the folder. The last tests race threads and processes
 * for the first use and expect them to agree on what the file holds.
 */
#include "services/QuorvelClientIdProvider.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileIO.h"

#include "platform/testing/RecordingHandler.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace servicestest::clientidprovider {

using platform::foundation::Bundle;
using platform::logging::Level;
using services::QuorvelClientIdProvider;

class ClientIdTest : public ::testing::Test {
protected:
    void SetUp() override { useBundle({{"CFBundleName", "QuorvelClient"}, {"CFBundleVersion", "1.2.3"}}); }
    // The main bundle is shared by the whole process, so it is cleared here; otherwise the next
    // test would see this one's name and version.
    void TearDown() override { Bundle::setMain(nullptr); }

    static void useBundle(Bundle::Info info) {
        Bundle::setMain(std::make_shared<Bundle>(std::move(info), "/nonexistent"));
    }

    // The folder is named after CFBundleName as set in SetUp. A test that installs another bundle
    // name can't use this path for it.
    [[nodiscard]] std::filesystem::path idFile() const { return home.home() / "QuorvelClient" / "clientID.txt"; }
    [[nodiscard]] std::string fileText() const {
        std::string text;
        // readFile returns an error value, so false means that it worked.
        EXPECT_FALSE(platform::foundation::readFile(idFile(), text));
        return text;
    }
    void writeFile(const std::string &text) const {
        std::filesystem::create_directories(idFile().parent_path());
        // Binary mode keeps the bytes exactly as given, which the cases with a line break or
        // invalid UTF-8 depend on.
        std::ofstream(idFile(), std::ios::binary) << text;
    }
    QuorvelClientIdProvider provider() { return QuorvelClientIdProvider(::testsupport::recordingLogger(log)); }

    ::testsupport::TempHome home;
    // Null until provider() passes it to recordingLogger, which fills it in. Read it only after a
    // provider has been made.
    std::shared_ptr<::testsupport::RecordingHandler> log;
};

TEST_F(ClientIdTest, FirstUseCreatesTheFolderAndTheFileThenReusesIt) {
    auto first = provider();
    std::string id = first.getClientId();
    EXPECT_TRUE(QuorvelClientIdProvider::isValidClientId(id));
    EXPECT_EQ(id, fileText()) << "the file holds the identifier alone, without a line break";
    // Of the letters a valid identifier can hold, only a to f matter. Lower case is refused just
    // for new identifiers; a stored one in lower case is accepted by a later test.
    for (char c : id) {
        EXPECT_FALSE(c >= 'a' && c <= 'f') << "a new identifier is upper case";
    }
    EXPECT_EQ(log->messages(Level::info), std::vector<std::string>{"The Client Id " + id + "."});

    std::filesystem::remove(idFile());
    EXPECT_EQ(first.getClientId(), id) << "kept for the life of the provider; no file is touched";
    EXPECT_FALSE(std::filesystem::exists(idFile()));

    // The file was removed above, so it is put back for a new provider to read, as after a
    // restart.
    writeFile(id);
    auto restarted = provider();
    EXPECT_EQ(restarted.getClientId(), id) << "a later start reads the same identifier";
}

TEST_F(ClientIdTest, MissingFileIsRecreatedWithANewIdentifier) {
    // Each provider() call makes a new object with nothing in memory, so the two calls act as two
    // separate starts.
    std::string first = provider().getClientId();
    std::filesystem::remove(idFile());
    std::string second = provider().getClientId();
    EXPECT_NE(second, first);
    EXPECT_EQ(fileText(), second);
    // A missing file is the normal first start and must not be logged as an error.
    EXPECT_TRUE(log->messages(Level::error).empty());
}

TEST_F(ClientIdTest, ValidLowerCaseIdentifierIsUsedAsStoredAndNotRewritten) {
    const std::string lower = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    writeFile(lower);
    auto before = std::filesystem::last_write_time(idFile());
    // Moving the time stamp back an hour makes a rewrite visible even where the file system keeps
    // coarse times: a rewritten file would carry about the present time again.
    std::filesystem::last_write_time(idFile(), before - std::chrono::hours(1));
    auto p = provider();
    EXPECT_EQ(p.getClientId(), lower);
    EXPECT_EQ(std::filesystem::last_write_time(idFile()), before - std::chrono::hours(1));
}

TEST_F(ClientIdTest, FileThatHoldsNoIdentifierIsReplaced) {
    struct Case {
        const char *name;
        std::string content;
        bool logsReadFailure;
    };
    // The content is compared untrimmed, so one space or line break makes it invalid. "no dashes"
    // has 32 hex digits plus "0000", which is 36 characters like a real identifier, so a check of
    // the length alone would wrongly accept it. Only bytes that can't be read as text are logged
    // as a read failure; the other rows are replaced without an error.
    const Case cases[] = {
        {"empty", "", false},
        {"leading space", " e621e1f8-c36c-495a-93fc-0c247a3e6e5f", false},
        {"trailing line break", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f\n", false},
        {"other text", "hello", false},
        {"no dashes", "e621e1f8c36c495a93fc0c247a3e6e5f0000", false},
        {"not UTF-8", "\xff\xfe\xfd", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.content);
        auto p = provider();
        std::string id = p.getClientId();
        EXPECT_TRUE(QuorvelClientIdProvider::isValidClientId(id));
        EXPECT_NE(id, c.content);
        EXPECT_EQ(fileText(), id);
        auto errors = log->messages(Level::error);
        EXPECT_EQ(errors.size(), c.logsReadFailure ? 1u : 0u);
        if (c.logsReadFailure && !errors.empty()) {
            EXPECT_TRUE(errors[0].starts_with("Failed to read clientID from file: ")) << errors[0];
        }
    }
}

TEST_F(ClientIdTest, UnreadableFileLogsAndTheNewIdentifierIsStillUsedWhenItCannotBeSaved) {
    // A folder where the file should be: reading fails, and so does replacing it.
    std::filesystem::create_directories(idFile() / "inside");
    auto p = provider();
    std::string id = p.getClientId();
    EXPECT_TRUE(QuorvelClientIdProvider::isValidClientId(id));
    auto errors = log->messages(Level::error);
    // The order matters: the failed read comes first, then the failed write of the new identifier.
    // Neither stops getClientId from returning a usable value.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(errors[0].starts_with("Failed to read clientID from file: ")) << errors[0];
    EXPECT_TRUE(errors[1].starts_with("Failed to write clientID to file: ")) << errors[1];
    EXPECT_EQ(p.getClientId(), id);
    EXPECT_NE(provider().getClientId(), id) << "the next start makes yet another identifier";
}

TEST_F(ClientIdTest, WithoutABundleNameEveryStartGetsATemporaryIdentifier) {
    useBundle({{"CFBundleVersion", "1.2.3"}});
    auto first = provider();
    std::string id = first.getClientId();
    EXPECT_EQ(first.getClientId(), id);
    EXPECT_EQ(
        log->messages(Level::error),
        std::vector<std::string>{"Failed to fetch applicaton support directory, create a new temp clientId:" + id});
    EXPECT_NE(provider().getClientId(), id);
    // Without a name there is no folder to choose, so not even the home folder may be created.
    EXPECT_FALSE(std::filesystem::exists(home.home()));
}

TEST_F(ClientIdTest, DataFolderThatCannotBeCreatedGivesATemporaryIdentifier) {
    std::filesystem::create_directories(home.home());
    // A regular file in the middle of a path keeps any folder from being created below it. The
    // bundle name runs into it first, then the home folder itself.
    std::ofstream(home.home() / "blocker") << "a file, not a folder";
    useBundle({{"CFBundleName", "blocker/sub"}});
    EXPECT_TRUE(QuorvelClientIdProvider::isValidClientId(provider().getClientId()));
    useBundle({{"CFBundleName", "QuorvelClient"}});
    ::setenv("QUORVEL_HOME", (home.home() / "blocker" / "below").c_str(), 1);
    auto p = provider();
    std::string id = p.getClientId();
    auto errors = log->messages(Level::error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(errors[0].starts_with("Failed to create directory: ")) << errors[0];
    EXPECT_EQ(errors[1], "Failed to fetch applicaton support directory, create a new temp clientId:" + id);
}

TEST_F(ClientIdTest, UserAgentNamesTheBundleVersionAndTheIdentifier) {
    auto p = provider();
    EXPECT_EQ(p.getUserAgent(), "MacClient/1.2.3 ClientID: " + p.getClientId());
    // The same provider is asked again under a bundle without a version. The version is therefore
    // looked up on each call and becomes empty, while the identifier stays the same.
    useBundle({{"CFBundleName", "QuorvelClient"}});
    EXPECT_EQ(p.getUserAgent(), "MacClient/ ClientID: " + p.getClientId());
}

TEST_F(ClientIdTest, UserAgentOfTheProgramCarriesTheProjectVersion) {
    Bundle::setMain(nullptr); // the program's own bundle
    QuorvelClientIdProvider p(::testsupport::recordingLogger(log));
    EXPECT_EQ(p.getUserAgent(), std::string("MacClient/") + QUORVEL_PROJECT_VERSION + " ClientID: " + p.getClientId());
}

TEST_F(ClientIdTest, ConcurrentFirstUseFromManyThreadsAgreesOnOneIdentifier) {
    for (int round = 0; round < 5; ++round) {
        // Each round starts without the file, so that all threads compete to create it. In the
        // first round there is nothing to remove, which is no error.
        std::filesystem::remove(idFile());
        // Separate providers, as separate parts of the program would have, and one shared by all.
        QuorvelClientIdProvider shared(::testsupport::recordingLogger(log));
        // The size is fixed before the threads start and each thread writes only its own element,
        // so no lock is needed.
        std::vector<std::string> seen(16);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            // The index is captured by value because the loop changes it while earlier threads are
            // still running.
            threads.emplace_back([&, i] {
                if (i % 2 == 0) {
                    seen[i] = shared.getClientId();
                } else {
                    // Odd threads use a provider of their own and can agree only through the file;
                    // even ones also compete inside the shared object. The separate handler avoids
                    // writing the fixture's log pointer from several threads.
                    QuorvelClientIdProvider own(
                        platform::logging::Logger("test", std::make_shared<::testsupport::RecordingHandler>()));
                    seen[i] = own.getClientId();
                }
            });
        }
        for (auto &t : threads) {
            t.join();
        }
        std::set<std::string> distinct(seen.begin(), seen.end());
        EXPECT_EQ(distinct.size(), 1u) << "round " << round;
        EXPECT_EQ(fileText(), seen.front());
    }
}

TEST_F(ClientIdTest, ConcurrentFirstUseFromManyProcessesAgreesOnOneIdentifier) {
    ::testsupport::TempFolder results;
    // Forked children don't share memory with the parent, so each reports its identifier in a file
    // named by its index.
    constexpr int kChildren = 8;
    std::vector<pid_t> children;
    for (int i = 0; i < kChildren; ++i) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            QuorvelClientIdProvider p(
                platform::logging::Logger("child", std::make_shared<::testsupport::RecordingHandler>()));
            // The stream is a temporary and is closed at the end of this statement. That has to
            // happen before _exit, which runs no destructors and so also keeps the child from
            // deleting the temporary folders the parent still needs.
            std::ofstream(results.path() / std::to_string(i)) << p.getClientId();
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> distinct;
    for (int i = 0; i < kChildren; ++i) {
        std::string id;
        ASSERT_FALSE(platform::foundation::readFile(results.path() / std::to_string(i), id));
        distinct.insert(id);
    }
    EXPECT_EQ(distinct.size(), 1u);
    EXPECT_EQ(fileText(), *distinct.begin());
}

} // namespace servicestest::clientidprovider
