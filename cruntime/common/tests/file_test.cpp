/*
 * Runs the file, directory and path functions against real files in a temporary directory that is
 * made and removed for each fixture test. A test lays out its files with the fixture's write,
 * turns paths into library strings with S, calls the library, and checks the result against the
 * last error or std::filesystem. The traversal tests pass record as the callback and a Visit as
 * its user data, then examine what was collected. The home directory test works on the process
 * environment instead and puts HOME back at the end.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>
#include <tazu/common/environment.h>
#include <tazu/common/error.h>
#include <tazu/common/file.h>
#include <tazu/common/string.h>

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>

namespace {

namespace fs = std::filesystem;

// Lets a unique_ptr release strings through the library's own destroy function, which has to match
// the allocation made in S.
struct StringDeleter {
    void operator()(tazu_string *s) const { tazu_string_destroy(s); }
};
using StringPtr = std::unique_ptr<tazu_string, StringDeleter>;

// The text goes through c_str, so it ends at the first NUL. Keep the result in a variable while
// the raw pointer from get is in use, because the string is destroyed with its owner.
StringPtr S(const std::string &text) {
    return StringPtr(tazu_string_new_from_c_str(tazu_default_allocator(), text.c_str()));
}

struct FileFixture : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place with a unique suffix, so this must be a
        // writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/tazu-file-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Creates missing parent directories, so writing "tree/sub/deeper/c.txt" builds the whole
    // chain. An existing file is truncated, and the stream closes on return, so the content has
    // been flushed when the caller uses the path.
    fs::path write(const std::string &name, const std::string &content) {
        fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out << content;
        return p;
    }
};

TEST_F(FileFixture, ReadsWholeFilesWithATrailingNul) {
    struct Case {
        const char *name;
        size_t size;
        bool hint;
        size_t hint_size;
    };
    // A hint of 1 for 10000 bytes forces the buffer to grow. With the exact hint of 4096 the
    // content alone fills the hinted size, yet there must still be room for the trailing NUL.
    const Case cases[] = {
        {"empty", 0, false, 0},
        {"small", 17, false, 0},
        {"ten thousand bytes grown from a hint of one", 10000, true, 1},
        {"exact hint", 4096, true, 4096},
        {"large", 300000, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string content;
        // The repeating alphabet gives neighbouring bytes different values, so lost or shifted
        // data changes the content and not just its length.
        for (size_t i = 0; i < c.size; ++i) {
            content.push_back(static_cast<char>('a' + i % 26));
        }
        fs::path p = write("f.bin", content);
        tazu_byte_buf buf;
        int rc =
            c.hint ? tazu_byte_buf_init_from_file_with_size_hint(&buf, tazu_default_allocator(), p.c_str(), c.hint_size)
                   : tazu_byte_buf_init_from_file(&buf, tazu_default_allocator(), p.c_str());
        ASSERT_EQ(0, rc);
        EXPECT_EQ(c.size, buf.len);
        // Must stop the test on failure: the next line reads the byte at index len, which lies
        // inside the buffer only if the capacity is larger than the length.
        ASSERT_GT(buf.capacity, buf.len);
        EXPECT_EQ('\0', buf.buffer[buf.len]);
        EXPECT_EQ(content, commontest::Str(buf));
        tazu_byte_buf_clean_up(&buf);
    }
}

TEST_F(FileFixture, ReadFailuresAreReported) {
    // Left uninitialised, so the null pointer checked after the first failure must have been
    // written by the failing call itself. Nothing needs cleaning up after either failure.
    tazu_byte_buf buf;
    EXPECT_EQ(-1, tazu_byte_buf_init_from_file(&buf, tazu_default_allocator(), (dir / "missing").c_str()));
    EXPECT_EQ(TAZU_ERROR_FILE_INVALID_PATH, tazu_last_error());
    EXPECT_EQ(nullptr, buf.buffer);
    // A directory opens but cannot be read.
    EXPECT_EQ(-1, tazu_byte_buf_init_from_file_with_size_hint(&buf, tazu_default_allocator(), dir.c_str(), 16));
    EXPECT_EQ(TAZU_ERROR_FILE_INVALID_PATH, tazu_last_error());
    EXPECT_EQ(nullptr, buf.buffer);
}

TEST_F(FileFixture, OpenChecksItsArguments) {
    EXPECT_EQ(nullptr, tazu_fopen("", "r"));
    EXPECT_EQ(TAZU_ERROR_FILE_INVALID_PATH, tazu_last_error());
    EXPECT_EQ(nullptr, tazu_fopen(nullptr, "r"));
    EXPECT_EQ(TAZU_ERROR_FILE_INVALID_PATH, tazu_last_error());
    EXPECT_EQ(nullptr, tazu_fopen("/tmp/x", ""));
    EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());
    fs::path p = write("seek.txt", "0123456789");
    FILE *f = tazu_fopen(p.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    int64_t length = 0;
    ASSERT_EQ(0, tazu_file_get_length(f, &length));
    EXPECT_EQ(10, length);
    // Each digit equals its own offset, so reading '4' after seeking to 4 proves the position.
    ASSERT_EQ(0, tazu_fseek(f, 4, SEEK_SET));
    EXPECT_EQ('4', fgetc(f));
    // A target before the start of the file is refused by the system, and the wrapper reports it
    // with the unseekable code.
    EXPECT_EQ(-1, tazu_fseek(f, -100, SEEK_SET));
    EXPECT_EQ(TAZU_ERROR_STREAM_UNSEEKABLE, tazu_last_error());
    fclose(f);
}

// Whatever the mode, the file's descriptor is close-on-exec, so that no process the program starts gets it.
TEST_F(FileFixture, OpenedFilesAreCloseOnExec) {
    const fs::path p = write("kept.txt", "0123456789");
    // The "w" modes truncate the file, which does not matter because only descriptor flags are
    // examined. The last mode already carries the "e" flag, so a caller who asks for close-on-exec
    // is covered too.
    for (const char *mode : {"r", "rb", "r+", "w", "wb", "a", "a+", "rbe"}) {
        SCOPED_TRACE(mode);
        FILE *f = tazu_fopen(p.c_str(), mode);
        ASSERT_NE(nullptr, f);
        const int flags = fcntl(fileno(f), F_GETFD);
        // On failure fcntl returns -1, which has every bit set and would pass the mask test alone,
        // hence the check for a non-negative value.
        EXPECT_TRUE(flags >= 0 && (flags & FD_CLOEXEC) != 0);
        fclose(f);
    }
}

TEST_F(FileFixture, DirectoriesAreCreatedMovedAndDeletedRecursively) {
    auto root = S((dir / "tree").string());
    ASSERT_EQ(0, tazu_directory_create(root.get()));
    EXPECT_EQ(0, tazu_directory_create(root.get())); // exists: fine
    EXPECT_TRUE(tazu_directory_exists(root.get()));
    write("tree/a.txt", "a");
    write("tree/sub/b.txt", "bb");
    write("tree/sub/deeper/c.txt", "ccc");
    // The link holds the absolute path of a.txt, so it dangles once the tree is moved. The
    // recursive delete then has to remove the link itself instead of following it.
    fs::create_symlink(dir / "tree" / "a.txt", dir / "tree" / "link");
    auto file = S((dir / "tree" / "a.txt").string());
    EXPECT_FALSE(tazu_directory_exists(file.get()));
    EXPECT_TRUE(tazu_path_exists(file.get()));

    auto moved = S((dir / "moved").string());
    ASSERT_EQ(0, tazu_directory_or_file_move(root.get(), moved.get()));
    EXPECT_FALSE(tazu_path_exists(root.get()));
    ASSERT_EQ(0, tazu_directory_delete(moved.get(), true));
    EXPECT_FALSE(fs::exists(dir / "moved"));
    EXPECT_EQ(0, tazu_directory_delete(moved.get(), true)); // missing: fine
    EXPECT_EQ(0, tazu_file_delete(file.get()));             // missing: fine

    write("full/x", "x");
    auto full = S((dir / "full").string());
    // Without the recursive flag a directory that still holds a file must be left alone and
    // reported as not empty.
    EXPECT_EQ(-1, tazu_directory_delete(full.get(), false));
    EXPECT_EQ(TAZU_ERROR_DIRECTORY_NOT_EMPTY, tazu_last_error());
}

// Gathers what a traversal reports: relative keeps the order of the visits, while types and sizes
// are looked up by that same path. A negative stop_at lets the traversal run to its end.
struct Visit {
    std::vector<std::string> relative;
    std::set<std::string> absolute;
    std::map<std::string, int> types;
    std::map<std::string, int64_t> sizes;
    int stop_at = -1;
};

// Returns true to go on. With stop_at at 2 the first call compares 1 < 2 and continues, the second
// compares 2 < 2 and stops, so exactly two entries are recorded. Strings are copied out, so
// nothing refers to the entry after the call.
bool record(const tazu_directory_entry *entry, void *user_data) {
    auto *v = static_cast<Visit *>(user_data);
    std::string rel = commontest::Str(entry->relative_path);
    v->relative.push_back(rel);
    v->absolute.insert(commontest::Str(entry->path));
    v->types[rel] = entry->file_type;
    v->sizes[rel] = entry->file_size;
    return v->stop_at < 0 || static_cast<int>(v->relative.size()) < v->stop_at;
}

TEST_F(FileFixture, TraversalVisitsDirectoriesAfterTheirContents) {
    write("t/one.txt", "1");
    write("t/d/two.txt", "22");
    write("t/d/e/three.txt", "333");
    auto base = S((dir / "t").string() + "/"); // a trailing separator is not doubled
    Visit v;
    ASSERT_EQ(0, tazu_directory_traverse(tazu_default_allocator(), base.get(), true, record, &v));
    std::string t = (dir / "t").string();
    // Three files and the directories d and d/e make five; the base directory itself is not
    // reported.
    EXPECT_EQ(5u, v.relative.size());
    // The relative paths start with the base path as it was passed in, hence the prefix t. A path
    // that was not visited gives the vector's size, so a missing left-hand path fails the
    // comparisons below.
    auto pos = [&](const std::string &rel) {
        return std::find(v.relative.begin(), v.relative.end(), t + rel) - v.relative.begin();
    };
    EXPECT_LT(pos("/d/e/three.txt"), pos("/d/e"));
    EXPECT_LT(pos("/d/e"), pos("/d"));
    EXPECT_LT(pos("/d/two.txt"), pos("/d"));
    EXPECT_EQ(TAZU_FILE_TYPE_DIRECTORY, v.types[t + "/d"]);
    EXPECT_EQ(TAZU_FILE_TYPE_FILE, v.types[t + "/d/two.txt"]);
    EXPECT_EQ(3, v.sizes[t + "/d/e/three.txt"]);
    // The absolute path is compared in canonical form, because the temporary directory may itself
    // be reached through a symbolic link.
    EXPECT_EQ(1u, v.absolute.count(fs::canonical(dir / "t" / "one.txt").string()));

    Visit flat;
    ASSERT_EQ(0, tazu_directory_traverse(tazu_default_allocator(), base.get(), false, record, &flat));
    // Without recursion only one.txt and the directory d are seen.
    EXPECT_EQ(2u, flat.relative.size());
}

TEST_F(FileFixture, CallbackStoppingEndsTheTraversal) {
    for (int i = 0; i < 5; ++i) {
        write("s/f" + std::to_string(i), "x");
    }
    auto base = S((dir / "s").string());
    Visit v;
    v.stop_at = 2;
    EXPECT_EQ(-1, tazu_directory_traverse(tazu_default_allocator(), base.get(), false, record, &v));
    EXPECT_EQ(TAZU_ERROR_OPERATION_INTERUPTED, tazu_last_error());
    EXPECT_EQ(2u, v.relative.size());
    auto missing = S((dir / "nope").string());
    // A missing directory fails before any entry exists, with the path error and not the
    // interruption error of the stopped run above.
    EXPECT_EQ(-1, tazu_directory_traverse(tazu_default_allocator(), missing.get(), false, record, &v));
    EXPECT_EQ(TAZU_ERROR_FILE_INVALID_PATH, tazu_last_error());
}

TEST_F(FileFixture, IteratorWalksBothWays) {
    write("it/a", "1");
    write("it/b", "22");
    write("it/c", "333");
    auto base = S((dir / "it").string());
    tazu_directory_iterator *it = tazu_directory_entry_iterator_new(tazu_default_allocator(), base.get());
    ASSERT_NE(nullptr, it);
    std::set<std::string> names;
    // A new iterator already stands on its first entry, so the value is read before any call to
    // next. Names go into a set because directory order is not specified.
    const tazu_directory_entry *first = tazu_directory_entry_iterator_get_value(it);
    ASSERT_NE(nullptr, first);
    names.insert(fs::path(commontest::Str(first->relative_path)).filename());
    // Stepping back from the first entry fails but must not lose the position, as the loop below
    // still has to reach the other two entries.
    EXPECT_EQ(-1, tazu_directory_entry_iterator_previous(it));
    EXPECT_EQ(TAZU_ERROR_LIST_EMPTY, tazu_last_error());
    while (tazu_directory_entry_iterator_next(it) == 0) {
        const tazu_directory_entry *e = tazu_directory_entry_iterator_get_value(it);
        names.insert(fs::path(commontest::Str(e->relative_path)).filename());
        // File sizes match the names: a holds 1 byte, b 2 and c 3, so 'c' - 'a' + 1 gives 3.
        EXPECT_EQ(static_cast<int64_t>(commontest::Str(e->relative_path).back() - 'a' + 1), e->file_size);
    }
    EXPECT_EQ(TAZU_ERROR_LIST_EMPTY, tazu_last_error());
    EXPECT_EQ((std::set<std::string>{"a", "b", "c"}), names);
    // The failed next left the iterator on the last entry, so there is still an entry to step back
    // to.
    EXPECT_EQ(0, tazu_directory_entry_iterator_previous(it));
    tazu_directory_entry_iterator_destroy(it);

    fs::create_directories(dir / "empty");
    auto empty = S((dir / "empty").string());
    // An empty directory gives a valid iterator without a current entry, not a null iterator, and
    // it has to be destroyed like the other one.
    it = tazu_directory_entry_iterator_new(tazu_default_allocator(), empty.get());
    ASSERT_NE(nullptr, it);
    EXPECT_EQ(nullptr, tazu_directory_entry_iterator_get_value(it));
    EXPECT_EQ(-1, tazu_directory_entry_iterator_next(it));
    EXPECT_EQ(-1, tazu_directory_entry_iterator_previous(it));
    tazu_directory_entry_iterator_destroy(it);
}

TEST(Paths, SeparatorsAreNormalised) {
    char text[] = "a\\b/c";
    // The length 5 leaves out the terminating NUL of the array.
    tazu_byte_buf buf = tazu_byte_buf_from_array(text, 5);
    tazu_normalize_directory_separator(&buf);
    EXPECT_EQ("a/b/c", commontest::Str(buf));
    EXPECT_EQ('/', tazu_get_platform_directory_separator());
    EXPECT_TRUE(tazu_is_any_directory_separator('\\'));
    EXPECT_FALSE(tazu_is_any_directory_separator(':'));
}

TEST(HomeDirectory, ComesFromHomeThenThePasswordDatabase) {
    const char *old = getenv("HOME");
    // The value is copied on the next line because the calls to setenv and unsetenv below may
    // invalidate the pointer returned by getenv.
    std::string saved = old ? old : "";
    setenv("HOME", "/tmp/quorvel-home", 1);
    tazu_string *home = tazu_get_home_directory(tazu_default_allocator());
    ASSERT_NE(nullptr, home);
    EXPECT_STREQ("/tmp/quorvel-home", tazu_string_c_str(home));
    tazu_string_destroy(home);
    // With HOME gone the answer comes from the machine's own user records, so only a non-empty
    // result can be expected.
    unsetenv("HOME");
    home = tazu_get_home_directory(tazu_default_allocator());
    ASSERT_NE(nullptr, home);
    EXPECT_GT(home->len, 0u);
    tazu_string_destroy(home);
    if (old) {
        setenv("HOME", saved.c_str(), 1);
    }
}

} // namespace
