/*
 * Checks a JSON-backed settings store through its public calls and through the files it leaves on
 * disk. The store tests share a fixture that gives them a fresh temporary home, and they usually
 * judge a write by opening a second store on the same path, so a value held in memory alone would
 * not pass. Failure is provoked with real file system obstacles and unreadable contents. The
 * error-returning calls used here give a true value on failure, so a successful read or atomic
 * write is asserted with ASSERT_FALSE. The last test covers the file helpers themselves.
 */
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileIO.h"

#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace {

using namespace platform::foundation;

class UserDefaultsTest : public ::testing::Test {
protected:
    // Must stay declared before file, whose initializer asks it for the home path; members are
    // initialized in declaration order.
    testsupport::TempHome home;
    std::filesystem::path file = home.home() / "defaults" / "test.app.json";
};

TEST_F(UserDefaultsTest, TypedValuesSurviveAReopen) {
    {
        // The inner scope destroys this store before the second one opens, so the values below
        // come from disk.
        UserDefaults d(file);
        d.setString("i18n_language", "fr");
        d.setBool("MicrophoneEnabled", true);
        d.setInteger("Count", -3);
        d.setNumber("Scale", 1.5);
        d.setValue("List", Value(Value::Array{Value("a"), Value(1)}));
        EXPECT_TRUE(d.synchronize());
    }
    UserDefaults again(file);
    EXPECT_EQ(again.string("i18n_language"), "fr");
    EXPECT_EQ(again.boolean("MicrophoneEnabled"), true);
    EXPECT_EQ(again.integer("Count"), -3);
    EXPECT_EQ(again.number("Scale"), 1.5);
    // An integer also reads as a number: the stored -3 comes back as -3.0.
    EXPECT_EQ(again.number("Count"), -3.0);
    EXPECT_EQ(again.value("List"), Value(Value::Array{Value("a"), Value(1)}));
}

TEST_F(UserDefaultsTest, ReadsOfAnotherTypeOrAbsentKeysGiveNone) {
    UserDefaults d(file);
    d.setBool("flag", false);
    EXPECT_EQ(d.string("flag"), std::nullopt);
    // A stored boolean is not converted, so false does not read as the integer 0.
    EXPECT_EQ(d.integer("flag"), std::nullopt);
    EXPECT_EQ(d.boolean("flag"), false);
    EXPECT_EQ(d.string("absent"), std::nullopt);
    EXPECT_FALSE(d.contains("absent"));
    d.remove("flag");
    EXPECT_FALSE(d.contains("flag"));
    EXPECT_FALSE(UserDefaults(file).contains("flag")) << "removal is written through";
}

TEST_F(UserDefaultsTest, WritesLeaveNoTemporaryFiles) {
    UserDefaults d(file);
    // The write reaches disk without synchronize(); the count of 1 below is the settings file
    // itself.
    d.setString("a", "1");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(file.parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST_F(UserDefaultsTest, FailedWriteKeepsTheChangeAndSynchronizeRetriesIt) {
    // A folder in the file's place makes the rename fail, for root too.
    std::filesystem::create_directories(file / "obstacle");
    UserDefaults d(file);
    d.setString("a", "2");
    EXPECT_EQ(d.string("a"), "2");
    EXPECT_TRUE(d.lastWriteError());
    EXPECT_FALSE(d.synchronize());
    for (const auto &e : std::filesystem::directory_iterator(file.parent_path())) {
        EXPECT_EQ(e.path(), file) << "a temporary file was left behind";
    }
    // Clearing the obstacle lets synchronize() write the value still held in memory, which also
    // clears the remembered error.
    std::filesystem::remove_all(file);
    EXPECT_TRUE(d.synchronize());
    EXPECT_FALSE(d.lastWriteError());
    EXPECT_EQ(UserDefaults(file).string("a"), "2");
}

TEST_F(UserDefaultsTest, CorruptFileIsMovedAsideNotOverwritten) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "{not json";
    UserDefaults d(file);
    EXPECT_FALSE(d.contains("anything"));
    std::filesystem::path aside = file;
    // Appending with += adds no separator, giving the sibling test.app.json.corrupt and not a path
    // below the file.
    aside += ".corrupt";
    std::string kept;
    ASSERT_FALSE(readFile(aside, kept));
    EXPECT_EQ(kept, "{not json");
    EXPECT_TRUE(d.heldNoObject());
    EXPECT_EQ(d.movedAside(), aside);

    // Later unreadable files each get a copy of their own: none overwrites an earlier one.
    const char *later[] = {"[1, 2]", "", "\"text\""};
    // Two of these are valid JSON but not objects, and one is empty. Numbering starts at 2 because
    // the first copy has no number: i = 0 expects .corrupt-2 and i = 2 expects .corrupt-4.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(later[i]);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the store opens it.
        std::ofstream(file) << later[i];
        UserDefaults again(file);
        std::filesystem::path copy = file;
        copy += ".corrupt-" + std::to_string(i + 2);
        EXPECT_EQ(again.movedAside(), copy);
        ASSERT_FALSE(readFile(copy, kept));
        EXPECT_EQ(kept, later[i]);
    }
    ASSERT_FALSE(readFile(aside, kept));
    EXPECT_EQ(kept, "{not json") << "the first copy kept";
    std::ofstream(file) << R"({"a": "1"})";
    UserDefaults readable(file);
    EXPECT_FALSE(readable.heldNoObject());
    EXPECT_FALSE(readable.movedAside());
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
    UserDefaults d(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing t. With it in
        // the key, the four threads write 100 different keys, k0_0 to k3_24, so no write may
        // replace another.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                d.setInteger("k" + std::to_string(t) + "_" + std::to_string(i), i);
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    UserDefaults again(file);
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i) {
            EXPECT_EQ(again.integer("k" + std::to_string(t) + "_" + std::to_string(i)), i);
        }
    }
}

TEST_F(UserDefaultsTest, StandardFollowsTheHomeFolderAndTheBundleIdentifier) {
    // The main bundle is process-wide state, so the test puts it back to null at the end.
    Bundle::setMain(std::make_shared<Bundle>(Bundle::Info{{"CFBundleIdentifier", "org.example.app"}}, home.root()));
    auto standard = UserDefaults::standard();
    EXPECT_EQ(standard->file(), home.home() / "defaults" / "org.example.app.json");
    EXPECT_EQ(UserDefaults::standard(), standard);
    standard->setString("k", "v");
    EXPECT_TRUE(std::filesystem::exists(standard->file()));

    // A second temporary home changes the folder while the bundle stays the same; standard() must
    // then give a different store, without the key written under the first home.
    testsupport::TempHome other;
    EXPECT_NE(UserDefaults::standard(), standard);
    EXPECT_FALSE(UserDefaults::standard()->contains("k"));
    Bundle::setMain(nullptr);
}

TEST(FileIO, AtomicWriteReplacesAndReadReturnsTheBytes) {
    testsupport::TempFolder folder;
    auto path = folder.path() / "f.bin";
    // The explicit length 4 keeps the bytes after the embedded zero; without it the string would
    // end at "a".
    std::string bytes("a\0b\xff", 4);
    ASSERT_FALSE(writeFileAtomically(path, bytes));
    ASSERT_FALSE(writeFileAtomically(path, bytes + bytes));
    std::string back;
    ASSERT_FALSE(readFile(path, back));
    EXPECT_EQ(back, bytes + bytes);
    EXPECT_TRUE(readFile(folder.path() / "missing", back));
    EXPECT_TRUE(readFile(folder.path(), back)) << "a folder is not a file";
    // Missing parent folders are an error here: the atomic write does not create them.
    EXPECT_TRUE(writeFileAtomically(folder.path() / "no" / "such" / "folder", "x"));
}

} // namespace
