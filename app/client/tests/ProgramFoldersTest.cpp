/*
 * Checks which entries of a cache's .flatpak folder app::removeLeftWebProcessFolders deletes:
 * folders named "webkit-", the id of an ended process, "-" and a number. The test lays such
 * folders beside near misses, makes one call, then looks at what is left. A cache with no .flatpak
 * folder has to stay empty.
 */
#include "app/client/QuorvelClientProgram.h"

#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The id of a process that has ended (a child, reaped).
pid_t endedProcess() {
    const pid_t child = ::fork();
    // _exit ends the child at once, without the exit handlers and buffered output it copied from
    // the test program.
    if (child == 0) {
        ::_exit(0);
    }
    // Until it is waited for, an ended child keeps its id as a zombie and would still look like an
    // existing process.
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(ProgramFolders, WebKitsFoldersOfEndedProgramsGoThoseOfRunningOnesAndAnythingElseStay) {
    ::testsupport::TempFolder cache;
    const auto sandbox = cache.path() / ".flatpak";
    const std::string ended = std::to_string(endedProcess());
    const std::string running = std::to_string(::getpid());
    for (const auto &name :
         {"webkit-" + ended + "-4",
          "webkit-" + ended + "-16",
          "webkit-" + running + "-4",
          std::string("webkit-abc-4"),
          std::string("webkit--4"),
          "other-" + ended + "-4"}) {
        fs::create_directories(sandbox / name);
        // A file inside makes each folder non-empty, so removing only empty folders would not
        // pass.
        std::ofstream(sandbox / name / "bwrapinfo.json") << "{}";
    }
    // A file of that name is no folder of WebKit's.
    std::ofstream(sandbox / ("webkit-" + ended + "-99")) << "";

    app::removeLeftWebProcessFolders(cache.path());

    EXPECT_FALSE(fs::exists(sandbox / ("webkit-" + ended + "-4")));
    EXPECT_FALSE(fs::exists(sandbox / ("webkit-" + ended + "-16")));
    for (const auto &name :
         {"webkit-" + running + "-4",
          std::string("webkit-abc-4"),
          std::string("webkit--4"),
          "other-" + ended + "-4",
          "webkit-" + ended + "-99"}) {
        EXPECT_TRUE(fs::exists(sandbox / name)) << name;
    }
    // No sandbox folder at all: nothing to do.
    ::testsupport::TempFolder empty;
    app::removeLeftWebProcessFolders(empty.path());
    EXPECT_TRUE(fs::is_empty(empty.path()));
}

} // namespace
