/*
 * Tests the updater from its parts up to the whole: unpacking an archive into a staging folder,
 * swapping that folder with the installation, then complete update cycles against a simulated
 * server. A cycle test publishes an update on the shared simulator, runs one cycle with a
 * recording delegate and a driver with a fixed answer, and compares the event strings. It then
 * looks at the disk, where the installed client must be the expected one and the work folder
 * empty. The last tests destroy an updater from within its own cycle and start one with an
 * unusable configuration.
 */
#include "platform/updater/Updater.h"
#include "platform/updater/Installation.h"

#include "platform/testing/Python.h"
#include "platform/testing/Simulator.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace platform::updater::updatertest {

using namespace platform::updater;
namespace fs = std::filesystem;

// A missing file reads as an empty string, so a comparison with the expected content fails without
// an exception.
std::string readFile(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes a gzip'd tar with Python's tarfile: |entries| is Python code adding members to |tar|.
void makeTar(const fs::path &file, const std::string &entries) {
    // The script opens the file named by its first argument and takes the archive's path from its
    // contents. The text of |entries| lands inside the "with" block, so each of its lines needs
    // four spaces of indentation. Keyword arguments of add() overwrite fields of the entry, such
    // as mode, type or linkname.
    auto result = testsupport::runPython(
        "import io, sys, tarfile\n"
        "def add(tar, name, data=b'', **kw):\n"
        "    info = tarfile.TarInfo(name); info.size = len(data)\n"
        "    for k, v in kw.items(): setattr(info, k, v)\n"
        "    tar.addfile(info, io.BytesIO(data) if data else None)\n"
        "with tarfile.open(open(sys.argv[1]).read(), 'w:gz') as tar:\n" +
            entries,
        file.string());
    // This ends only the helper when Python fails; the calling test goes on and then meets a
    // missing or incomplete archive.
    ASSERT_EQ(result.status, 0) << result.out;
}

// Counts files and folders at every depth, without |folder| itself. A folder that does not exist
// counts 0 like an empty one, so a check for 0 accepts both.
std::size_t entriesIn(const fs::path &folder) {
    std::error_code ignored;
    if (!fs::exists(folder, ignored)) {
        return 0;
    }
    return static_cast<std::size_t>(std::distance(fs::recursive_directory_iterator(folder), {}));
}

TEST(InstallationTest, ExtractionKeepsEveryEntryInsideTheStagingFolder) {
    testsupport::TempFolder folder;
    const fs::path good = folder.path() / "good.tar.gz";
    // The mode 04755 carries the set-user bit, and './share/./notes.txt' holds harmless dots that
    // must not get the archive refused.
    makeTar(
        good,
        "    add(tar, 'bin/client', b'#!/bin/sh\\n', mode=0o4755)\n"
        "    add(tar, 'share/readme.txt', b'hello')\n"
        "    add(tar, 'bin/alias', type=tarfile.SYMTYPE, linkname='client')\n"
        "    add(tar, './share/./notes.txt', b'n')\n");
    extractArchive(good, folder.path() / "staging");
    EXPECT_EQ(readFile(folder.path() / "staging/share/readme.txt"), "hello");
    // The link is kept as a link with its relative target, which stays inside the staging folder.
    EXPECT_EQ(fs::read_symlink(folder.path() / "staging/bin/alias"), "client");
    struct stat info {};
    ASSERT_EQ(::stat((folder.path() / "staging/bin/client").c_str(), &info), 0);
    // The mask 07777 keeps the set-user, set-group and sticky bits beside the permissions, so a
    // surviving 04755 would show up here.
    EXPECT_EQ(info.st_mode & 07777, 0755u) << "set-user bits never come from a download";
    // The archive's bytes in memory unpack alike.
    const std::string bytes = readFile(good);
    extractArchiveBytes(
        std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()), folder.path() / "from-memory");
    EXPECT_EQ(readFile(folder.path() / "from-memory/share/readme.txt"), "hello");
    EXPECT_EQ(fs::read_symlink(folder.path() / "from-memory/bin/alias"), "client");

    // Each archive must be refused as a whole. In "symlink out through another", 'up/..' looks
    // like the staging folder when the text is shortened, but 'up' points to '.', so following it
    // and then '..' ends one level above. The reversed order shows that a link must also be judged
    // by entries that come after it. The hard link is refused although its target lies inside.
    const std::pair<const char *, std::string> hostile[] = {
        {"dot-dot", "    add(tar, 'ok.txt', b'ok')\n    add(tar, '../escaped.txt', b'evil')\n"},
        {"dot-dot inside", "    add(tar, 'a/../../escaped.txt', b'evil')\n"},
        {"absolute", "    add(tar, '/escaped.txt', b'evil')\n"},
        {"symlink out", "    add(tar, 'bin/link', type=tarfile.SYMTYPE, linkname='../../escaped.txt')\n"},
        {"symlink out through another",
         "    add(tar, 'up', type=tarfile.SYMTYPE, linkname='.')\n"
         "    add(tar, 'out', type=tarfile.SYMTYPE, linkname='up/..')\n"},
        {"symlink out through one that comes later",
         "    add(tar, 'out', type=tarfile.SYMTYPE, linkname='up/../escaped.txt')\n"
         "    add(tar, 'up', type=tarfile.SYMTYPE, linkname='.')\n"},
        {"symlink to itself", "    add(tar, 'a/b/a', type=tarfile.SYMTYPE, linkname='a')\n"},
        {"absolute symlink", "    add(tar, 'link', type=tarfile.SYMTYPE, linkname='/etc/passwd')\n"},
        {"hard link", "    add(tar, 'ok.txt', b'ok')\n    add(tar, 'hard', type=tarfile.LNKTYPE, linkname='ok.txt')\n"},
        {"device", "    add(tar, 'dev', type=tarfile.CHRTYPE, devmajor=1, devminor=3)\n"},
    };
    for (const auto &[name, entries] : hostile) {
        SCOPED_TRACE(name);
        testsupport::TempFolder inner;
        const fs::path archive = inner.path() / "bad.tar.gz";
        makeTar(archive, entries);
        // Staging sits two levels deep so that an escape by one level lands in "area" and an
        // escape by two in the temporary folder. Both places are looked at below.
        const fs::path staging = inner.path() / "area/staging";
        // Only the parent is made here. Staging itself is created by the extraction, which must
        // also remove it on failure, even after good entries such as 'ok.txt'.
        fs::create_directories(inner.path() / "area");
        try {
            extractArchive(archive, staging);
            ADD_FAILURE() << "extracted";
        } catch (const UpdaterError &error) {
            EXPECT_EQ(error.code(), UpdaterError::Code::extractionFailed);
        }
        EXPECT_FALSE(fs::exists(staging)) << "nothing is left behind";
        EXPECT_FALSE(fs::exists(inner.path() / "area/escaped.txt"));
        EXPECT_FALSE(fs::exists(inner.path() / "escaped.txt"));
    }
    EXPECT_FALSE(fs::exists("/escaped.txt"));

    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // extraction reads it.
    std::ofstream(folder.path() / "garbage.tar.gz") << "not an archive";
    EXPECT_THROW(extractArchive(folder.path() / "garbage.tar.gz", folder.path() / "s2"), UpdaterError);
    EXPECT_FALSE(fs::exists(folder.path() / "s2"));
}

TEST(InstallationTest, ExtractionStopsPastItsLimitsAndLeavesNothing) {
    // At most 4096 bytes and 4 entries; both are inclusive, as the first case shows.
    const ExtractionLimits limits{4096, 4};
    struct Case {
        const char *name;
        std::string entries;
        bool extracted;
    };
    // The first case fits exactly: bin, bin/a, bin/b and c are 4 entries, and 2048 + 2047 + 1
    // bytes are 4096. The next ones pass one limit each: 5 files, 2048 + 2049 = 4097 bytes.
    // 'a/b/c/d/file' needs 4 folders and 1 file, so 5 entries. The two sparse files unpack to 3000
    // bytes each: one alone would fit, but the sum of 6000 does not, however little the archive
    // stores.
    const Case cases[] = {
        {"at both limits",
         "    add(tar, 'bin', type=tarfile.DIRTYPE)\n"
         "    add(tar, 'bin/a', b'a' * 2048)\n    add(tar, 'bin/b', b'b' * 2047)\n    add(tar, 'c', b'c')\n",
         true},
        {"one entry too many", "    for n in range(5): add(tar, 'f%d' % n, b'x')\n", false},
        {"one byte too many", "    add(tar, 'a', b'a' * 2048)\n    add(tar, 'b', b'b' * 2049)\n", false},
        {"a megabyte of zeros in a kilobyte", "    add(tar, 'bomb', bytes(1 << 20))\n", false},
        {"the bytes of an entry named '.' count", "    add(tar, '.', b'x' * 5000)\n", false},
        {"the folders a path makes count as entries", "    add(tar, 'a/b/c/d/file', b'x')\n", false},
        // Two files of 3000 bytes, each one byte of data and a hole to its end.
        {"the holes of sparse files count",
         "    for n in 'ab': add(tar, n, b'1\\n0\\n1\\n'.ljust(512, b'\\0') + b'x', pax_headers={\n"
         "        'GNU.sparse.major': '1', 'GNU.sparse.minor': '0', 'GNU.sparse.name': n,\n"
         "        'GNU.sparse.realsize': '3000'})\n",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder folder;
        const fs::path archive = folder.path() / "update.tar.gz";
        makeTar(archive, c.entries);
        const fs::path staging = folder.path() / "staging";
        if (c.extracted) {
            EXPECT_NO_THROW(extractArchive(archive, staging, limits));
            // 2048 + 2047 bytes; the one byte missing from the limit is in the file 'c'.
            EXPECT_EQ(fs::file_size(staging / "bin/a") + fs::file_size(staging / "bin/b"), 4095u);
            continue;
        }
        try {
            extractArchive(archive, staging, limits);
            ADD_FAILURE() << "extracted";
        } catch (const UpdaterError &error) {
            EXPECT_EQ(error.code(), UpdaterError::Code::extractionFailed);
        }
        EXPECT_FALSE(fs::exists(staging)) << "the staging folder goes";
    }
}

TEST(InstallationTest, FoldersStayTheUsersToEnterAndRemove) {
    testsupport::TempFolder folder;
    const fs::path archive = folder.path() / "update.tar.gz";
    // The folder with mode 0 comes before the file inside it, so applying its mode literally would
    // keep an ordinary user from writing the file, and later from deleting the tree.
    makeTar(
        archive,
        "    add(tar, 'locked', type=tarfile.DIRTYPE, mode=0)\n"
        "    add(tar, 'locked/file', b'x', mode=0o444)\n"
        "    add(tar, 'read-only', type=tarfile.DIRTYPE, mode=0o555)\n");
    const fs::path staging = folder.path() / "staging";
    extractArchive(archive, staging);
    for (const char *name : {"locked", "read-only"}) {
        SCOPED_TRACE(name);
        struct stat info {};
        ASSERT_EQ(::stat((staging / name).c_str(), &info), 0);
        // Only the owner's bits are compared; what group and others get is left open. The mode is
        // checked directly because root could read the file below whatever the bits say.
        EXPECT_EQ(info.st_mode & 0700, 0700u);
    }
    EXPECT_EQ(readFile(staging / "locked/file"), "x");
}

TEST(InstallationTest, SwapReplacesAnOwnedInstallationAndRefusesAnother) {
    testsupport::TempFolder folder;
    const fs::path installation = folder.path() / "opt/quorvel";
    fs::create_directories(installation / "bin");
    std::ofstream(installation / "bin/client") << "old";
    // This file has no counterpart in staging, so it tells a replaced installation from one that
    // was merely written over.
    std::ofstream(installation / "stale.txt") << "stale";
    fs::create_directories(folder.path() / "staging/bin");
    std::ofstream(folder.path() / "staging/bin/client") << "new";

    // Only root may give a folder to another user, so this part is skipped for everyone else.
    if (::geteuid() == 0) {
        // Another user's installation: left alone, with the error the README names.
        ASSERT_EQ(::chown(installation.c_str(), 65534, 65534), 0);
        try {
            swapInstallation(folder.path() / "staging", installation);
            ADD_FAILURE() << "swapped";
        } catch (const UpdaterError &error) {
            EXPECT_EQ(error.code(), UpdaterError::Code::installationNotOwned);
            EXPECT_EQ(error.description(), "the installation is not owned by this user: " + installation.string());
        }
        EXPECT_EQ(readFile(installation / "bin/client"), "old");
        // Ownership goes back to root, so that the swap below is made by the owner. It uses the
        // same staging folder, which the refused attempt must therefore have left in place.
        ASSERT_EQ(::chown(installation.c_str(), 0, 0), 0);
    }

    swapInstallation(folder.path() / "staging", installation);
    EXPECT_EQ(readFile(installation / "bin/client"), "new");
    EXPECT_FALSE(fs::exists(installation / "stale.txt"));
    // The three entries are quorvel, quorvel/bin and quorvel/bin/client. A backup or a temporary
    // copy beside the installation would raise the count.
    EXPECT_EQ(entriesIn(folder.path() / "opt"), 3u) << "no old or incoming copy stays beside it";
    EXPECT_FALSE(fs::exists(folder.path() / "staging"));
}

// Records what the updater reports, in order.
class RecordingDelegate : public UpdaterDelegate {
public:
    explicit RecordingDelegate(std::string feed) : feed_(std::move(feed)) {}
    std::string feedUrlString() override { return feed_; }
    void didFindValidUpdate(const AppcastItem &item) override { add("found " + item.version); }
    void didNotFindUpdate() override { add("none"); }
    void didAbort(const UpdaterError &error) override { add("abort " + error.description()); }
    void didFinishUpdateCycle(const UpdaterError *error) override {
        // A null error means that the update was installed; otherwise the event carries the
        // numeric code, as in "finished 2001".
        add(error == nullptr ? "finished" : "finished " + std::to_string(error->numericCode()));
    }
    void didFailToDownloadUpdate(const AppcastItem &, const UpdaterError &error) override {
        // The prefix is the recorder's own, so a failed download reads "download download failed:
        // ..." in the events.
        add("download " + error.description());
    }
    void didExtractUpdate(const AppcastItem &item) override { add("extracted " + item.version); }
    void willInstallUpdate(const AppcastItem &item) override { add("install " + item.version); }

    std::vector<std::string> events() {
        // The updater reports from the cycle's thread while the test reads from its own, so both
        // sides take the lock, and the reader gets a copy.
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    void add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    std::string feed_;
    std::mutex mutex_;
    std::vector<std::string> events_;
};

// Stands in for the user with one fixed reply: true lets the cycle download and install, false
// ends it before the download.
class Answer : public UpdaterUserDriver {
public:
    explicit Answer(bool install) : install_(install) {}
    bool shouldInstallUpdate(const AppcastItem &) override { return install_; }

private:
    bool install_;
};

// Gives each cycle test a reset simulator and a fresh installation holding version 1.0.0.
class UpdaterCycleTest : public ::testing::Test {
protected:
    UpdaterCycleTest() {
        // The simulator is shared by all tests in the process, so what an earlier one published or
        // scripted has to go first.
        sim.reset();
        fs::create_directories(installation / "bin");
        std::ofstream(installation / "bin/quorvel-client") << "version 1.0.0";
    }

    // Runs one whole cycle for the feed of |region| and returns its events in order. The updater
    // must be started before it will check, and the events are read only once it is idle, or the
    // list could still be growing. By default the key is the one the simulator publishes as its
    // public key.
    std::vector<std::string> runCycle(
        const std::string &region,
        bool install = true,
        const std::string &key = testsupport::Simulator::shared().readyText("updates", "publicKey")) {
        platform::net::UrlSessionConfiguration configuration;
        // The simulator serves its own certificate, so the session needs the matching CA file.
        configuration.caFile = sim.caFile();
        auto delegate = std::make_shared<RecordingDelegate>(sim.url("/installers/mac/" + region + "/appcast.xml"));
        Updater updater(
            {"1.0.0", key, installation, work, platform::net::UrlSession::create(configuration)},
            delegate,
            std::make_shared<Answer>(install));
        updater.start();
        EXPECT_TRUE(updater.checkForUpdatesInBackground());
        EXPECT_TRUE(updater.waitUntilIdle(std::chrono::seconds(20)));
        return delegate->events();
    }

    testsupport::Simulator &sim = testsupport::Simulator::shared();
    testsupport::TempFolder folder;
    // Both paths are built from |folder|, which must stay declared above them because members are
    // initialized in order of declaration.
    fs::path installation = folder.path() / "installation";
    fs::path work = folder.path() / "home/updates";
};

TEST_F(UpdaterCycleTest, AWellSignedUpdateIsInstalled) {
    sim.publishUpdate(R"({"region": "us-west-2", "version": "2.0.0",
        "files": {"bin/quorvel-client": "version 2.0.0", "share/notes.txt": "new"}})");
    using V = std::vector<std::string>;
    // "finished" without a number is the sign of success, and it comes last.
    EXPECT_EQ(runCycle("us-west-2"), (V{"found 2.0.0", "extracted 2.0.0", "install 2.0.0", "finished"}));
    EXPECT_EQ(readFile(installation / "bin/quorvel-client"), "version 2.0.0");
    EXPECT_EQ(readFile(installation / "share/notes.txt"), "new");
    EXPECT_EQ(entriesIn(work), 0u) << "neither the download nor the staging folder stays";
}

TEST_F(UpdaterCycleTest, NothingIsExtractedFromABadDownloadAndTheFileIsRemoved) {
    const std::string other = sim.readyText("updates", "otherPublicKey");
    struct Case {
        const char *signing;
        std::string key;
        const char *detail;
    };
    // An empty key stands for the simulator's default one. The "good" case is properly signed, but
    // the updater is given another public key, so it must fail just like a tampered file.
    const Case cases[] = {
        {"tampered", "", "the signature does not verify"},
        {"wrongKey", "", "the signature does not verify"},
        {"good", other, "the signature does not verify"},
        {"unsigned", "", "the update is not signed"},
        {"wrongLength", "", "length"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.signing) + (c.key.empty() ? "" : " under another key"));
        sim.publishUpdate(std::string(R"({"version": "2.0.0", "signing": ")") + c.signing + "\"}");
        // The default argument applies only when the key is left out; passing the empty string
        // would configure an updater without a key.
        auto events = c.key.empty() ? runCycle("global") : runCycle("global", true, c.key);
        ASSERT_EQ(events.size(), 3u) << ::testing::PrintToString(events);
        EXPECT_EQ(events[0], "found 2.0.0");
        // rfind with position 0 matches only at the start, so this compares a prefix and leaves
        // the rest of the detail open.
        EXPECT_EQ(events[1].rfind(std::string("download download failed: ") + c.detail, 0), 0u) << events[1];
        EXPECT_EQ(events[2], "finished 2001");
        // Beside the three events, with neither "extracted" nor "install" among them, the old
        // client shows that a rejected download never reaches the installation.
        EXPECT_EQ(readFile(installation / "bin/quorvel-client"), "version 1.0.0");
        EXPECT_EQ(entriesIn(work), 0u) << "the file is removed and nothing was extracted";
    }
}

TEST_F(UpdaterCycleTest, NoUpdateLaterAndAHostileArchiveEndTheCycle) {
    using V = std::vector<std::string>;
    // Nothing was published for this region since the reset. An empty feed and a feed with only
    // the installed version 1.0.0 end alike, with "none" and code 1001, and without an "abort"
    // event.
    EXPECT_EQ(runCycle("eu-west-1"), (V{"none", "finished 1001"})) << "an empty feed";
    sim.publishUpdate(R"({"version": "1.0.0"})");
    EXPECT_EQ(runCycle("global"), (V{"none", "finished 1001"})) << "not newer";

    sim.publishUpdate(R"({"version": "2.0.0"})");
    // The update is reported as found before the user is asked, and declining it ends the cycle
    // with a code of its own.
    EXPECT_EQ(runCycle("global", false), (V{"found 2.0.0", "finished 4007"})) << "later";
    EXPECT_EQ(entriesIn(work), 0u) << "nothing downloaded before the user agrees";

    sim.publishUpdate(R"({"version": "2.0.0", "hostile": "traversal"})");
    auto events = runCycle("global");
    ASSERT_EQ(events.size(), 3u) << ::testing::PrintToString(events);
    // The download itself succeeds here, so the failure comes as "abort" and not as a "download"
    // event, and the cycle ends with 3001 instead of 2001.
    EXPECT_EQ(events[1].rfind("abort extraction failed: entry outside the staging folder", 0), 0u) << events[1];
    EXPECT_EQ(events[2], "finished 3001");
    EXPECT_EQ(entriesIn(work), 0u);
    // "home" is the parent of the work folder, where a path climbing out of it would land.
    EXPECT_FALSE(fs::exists(folder.path() / "home/escaped.txt"));
    EXPECT_EQ(readFile(installation / "bin/quorvel-client"), "version 1.0.0");

    // The scripted reply makes the feed itself fail. No update is found in that case, so there are
    // two events and not three.
    sim.script("GET", "/installers/mac/global/appcast.xml", R"([{"status": 500, "body": "down"}])");
    events = runCycle("global");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], "finished 1000");
}

// An application's update handler owns its updater and is its delegate: when the handler's last owner lets go
// during a cycle, the cycle's own thread destroys both, and nothing of the updater may be touched after that.
TEST_F(UpdaterCycleTest, AnOwningDelegateReleasedDuringTheCycleEndsItSafely) {
    // Owns the updater and is its delegate at once. The updater may therefore not hold a lasting
    // strong reference back, or the two would keep each other alive and |destroyed| would never be
    // signalled.
    struct Owner : RecordingDelegate {
        using RecordingDelegate::RecordingDelegate;
        // Holds the cycle at its request for the feed address: it tells the test that the cycle
        // has arrived and waits until the test has dropped its own reference.
        std::string feedUrlString() override {
            entered.set_value();
            released.wait();
            return RecordingDelegate::feedUrlString();
        }
        // Declared first, so destroyed last: it tells when the updater is gone.
        struct Signal {
            std::promise<void> promise;
            ~Signal() { promise.set_value(); }
        } destroyed;
        std::unique_ptr<Updater> updater;
        std::promise<void> entered;
        std::shared_future<void> released;
    };
    const auto threads = [] {
        // On Linux this folder has one entry for each thread of the process.
        return std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator());
    };
    // Counted before the updater exists, so that its thread shows up as a surplus.
    const auto before = threads();
    platform::net::UrlSessionConfiguration configuration;
    configuration.caFile = sim.caFile();
    std::promise<void> release;
    auto owner = std::make_shared<Owner>(sim.url("/installers/mac/eu-west-1/appcast.xml"));
    owner->released = release.get_future().share();
    // Taken now because the promise lives inside the owner, which the test can no longer reach
    // after the reset. The future stays valid when the promise is gone.
    auto destroyed = owner->destroyed.promise.get_future();
    owner->updater = std::make_unique<Updater>(
        UpdaterConfiguration{
            "1.0.0",
            sim.readyText("updates", "publicKey"),
            installation,
            work,
            platform::net::UrlSession::create(configuration)},
        owner,
        std::make_shared<Answer>(true));
    owner->updater->start();
    auto entered = owner->entered.get_future();
    ASSERT_TRUE(owner->updater->checkForUpdatesInBackground());
    // Without this wait the reset below could come before the cycle has begun, and the owner would
    // be destroyed on the test's thread instead.
    ASSERT_EQ(entered.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    owner.reset(); // the cycle holds the last reference now
    release.set_value();
    ASSERT_EQ(destroyed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // The cycle's thread ends on its own: wait for it, so that anything it did after the release is seen here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The deadline keeps a thread that never ends from hanging the test; the check below then
    // fails instead.
    while (threads() > before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    // Not an exact match, since a thread that was already running at the first count may have
    // ended meanwhile.
    EXPECT_LE(threads(), before);
}

TEST(UpdaterStartTest, NeedsAKeyOfThirtyTwoBytesAndAnInstallation) {
    auto delegate = std::make_shared<RecordingDelegate>("https://localhost/");
    // An empty key, base64 text of 8 characters that yields only 5 bytes, and text that is not
    // base64 at all.
    for (const char *key : {"", "c2hvcnQ=", "not base64!"}) {
        // The session and the user driver can be null because start() has to refuse the
        // configuration first.
        Updater updater({"1.0", key, "/opt/quorvel", "/tmp/unused", nullptr}, delegate, nullptr);
        EXPECT_THROW(updater.start(), UpdaterError);
        EXPECT_FALSE(updater.checkForUpdatesInBackground()) << "an updater that did not start checks nothing";
    }
    // This key has 44 base64 characters with one padding sign, so 32 bytes; the empty installation
    // path is the only thing left to refuse.
    Updater noInstallation(
        {"1.0", "d1qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=", "", "/tmp/unused", nullptr}, delegate, nullptr);
    EXPECT_THROW(noInstallation.start(), UpdaterError);
}

} // namespace platform::updater::updatertest
