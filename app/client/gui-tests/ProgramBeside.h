#pragma once

// The built program started beside the program this test runs, as a second start from the desktop or a terminal:
// its exit status and what it wrote on standard error, while the main loop goes on. Main thread.
#include "platform/async/SyncWait.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace app::guitests {

struct ProgramRun {
    // The exit status, or -1 when it did not start, was ended by a signal or outran its time.
    int status = -1;
    std::string errors;
};

namespace detail {

// Runs |arguments| under a time limit of its own (timeout(1), which ends it with the limit), standard output to
// /dev/null and standard error into |errors|; its exit status, or -1.
inline int runBounded(std::vector<std::string> arguments, const std::filesystem::path &errors, int seconds) {
    arguments.insert(arguments.begin(), {"timeout", std::to_string(seconds)});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char *> argv;
    for (auto &argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "timeout", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace detail

// Runs |program| with |arguments|, its standard error kept in |errors|, the main loop turning until it ended (at
// most 60 s).
inline ProgramRun
runBeside(const std::string &program, std::vector<std::string> arguments, const std::filesystem::path &errors) {
    using namespace std::chrono_literals;
    arguments.insert(arguments.begin(), program);
    auto started =
        std::async(std::launch::async, [arguments, errors] { return detail::runBounded(arguments, errors, 60); });
    (void)platform::async::runMainUntil([&] { return started.wait_for(0s) == std::future_status::ready; }, 90s);
    ProgramRun run;
    run.status = started.wait_for(0s) == std::future_status::ready ? started.get() : -1;
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    run.errors = text.str();
    return run;
}

} // namespace app::guitests
