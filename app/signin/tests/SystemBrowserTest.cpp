// The start page's Privacy link handed to the desktop's default browser through GIO, each case in a process of its
// own (the helper app-signin-open-privacy-link) whose XDG folders all lie in the test's folder, so that the
// machine's own handlers are never seen.
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef QUORVEL_OPEN_PRIVACY_LINK
#error "QUORVEL_OPEN_PRIVACY_LINK comes from the build"
#endif

extern char **environ;

namespace {

using namespace std::chrono_literals;

constexpr const char *kPrivacyLink = "https://quorvel.example/legal/privacy/";

class SystemBrowserLink : public ::testing::Test {
protected:
    // Registers an application as the default for links of |scheme|, its program |exec| given the link as its
    // argument.
    void registerHandler(const std::string &scheme, const std::filesystem::path &exec) const {
        std::filesystem::create_directories(dataHome() / "applications");
        std::ofstream(dataHome() / "applications" / "test-browser.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << exec.string()
            << " %u\nMimeType=x-scheme-handler/" << scheme << ";\nNoDisplay=true\n";
        std::filesystem::create_directories(configHome());
        std::ofstream(configHome() / "mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/" << scheme << "=test-browser.desktop\n";
    }

    // A program that writes its argument into the file "opened", whole or not at all.
    [[nodiscard]] std::filesystem::path recorder() const {
        const auto opened = (folder.path() / "opened").string();
        auto path = folder.path() / "record-link";
        std::ofstream(path) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened << ".part' && mv '" << opened << ".part' '"
                            << opened << "'\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    struct Run {
        bool ended = false;
        int status = -1;
        std::string log;
    };
    // The helper clicking the link on this case's desktop, given 30 s: whether it ended, its status and its log.
    [[nodiscard]] Run clickPrivacyLink() const {
        std::map<std::string, std::string> env;
        for (char **entry = environ; *entry != nullptr; ++entry) {
            std::string text = *entry;
            auto equals = text.find('=');
            if (equals != std::string::npos) {
                env[text.substr(0, equals)] = text.substr(equals + 1);
            }
        }
        std::erase_if(env, [](const auto &entry) {
            return entry.first.starts_with("XDG_") || entry.first == "DISPLAY" || entry.first == "WAYLAND_DISPLAY";
        });
        const auto root = folder.path();
        std::filesystem::create_directories(root / "runtime");
        std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
        env["HOME"] = (root / "home").string();
        env["QUORVEL_HOME"] = (root / "home" / "quorvel").string();
        env["XDG_DATA_HOME"] = dataHome().string();
        env["XDG_CONFIG_HOME"] = configHome().string();
        env["XDG_DATA_DIRS"] = (root / "system-data").string();
        env["XDG_CONFIG_DIRS"] = (root / "system-config").string();
        env["XDG_CACHE_HOME"] = (root / "cache").string();
        env["XDG_RUNTIME_DIR"] = (root / "runtime").string();
        // No session bus: nothing is activated through one, and none is started for the helper.
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (root / "runtime" / "no-bus").string();
        std::vector<std::string> texts;
        for (const auto &[name, value] : env) {
            texts.push_back(name + "=" + value);
        }
        std::vector<char *> envp;
        for (auto &text : texts) {
            envp.push_back(text.data());
        }
        envp.push_back(nullptr);

        Run run;
        int out[2];
        if (::pipe(out) != 0) {
            ADD_FAILURE() << "pipe";
            return run;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = QUORVEL_OPEN_PRIVACY_LINK;
        char *argv[] = {program.data(), nullptr};
        pid_t pid = -1;
        int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            ADD_FAILURE() << "could not start " << program;
            return run;
        }
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        char buffer[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{out[0], POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) {
                continue;
            }
            ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) {
                run.ended = true;
                break;
            }
            run.log.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        if (!run.ended) {
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    // The link the recorder got, once it wrote it within 20 s; empty when it did not.
    [[nodiscard]] std::string openedLink() const {
        const auto opened = folder.path() / "opened";
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!std::filesystem::exists(opened) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        std::ifstream in(opened);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    [[nodiscard]] std::filesystem::path dataHome() const { return folder.path() / "data"; }
    [[nodiscard]] std::filesystem::path configHome() const { return folder.path() / "config"; }

    testsupport::TempFolder folder;
};

TEST_F(SystemBrowserLink, OpensInTheDesktopsHandlerOrWarnsWhenThereIsNone) {
    struct Case {
        const char *what;
        // The scheme whose links the recorder is registered for; none registers nothing.
        const char *handles;
        // What the log says of the hand-over, and whether the page warned that nothing was opened.
        const char *reason;
        bool warned;
    };
    const std::vector<Case> cases = {
        {"no application for any links", nullptr, "No application is set to open https links", true},
        {"an application for http links only", "http", "No application is set to open https links", true},
        {"an application for https links", "https", nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dataHome());
        std::filesystem::remove_all(configHome());
        if (c.handles != nullptr) {
            registerHandler(c.handles, recorder());
        }
        auto run = clickPrivacyLink();
        ASSERT_TRUE(run.ended) << run.log;
        EXPECT_EQ(run.status, 0) << run.log;
        if (c.reason != nullptr) {
            EXPECT_NE(run.log.find(c.reason), std::string::npos) << run.log;
        }
        EXPECT_EQ(run.log.find(std::string("Could not launch url: ") + kPrivacyLink) != std::string::npos, c.warned)
            << run.log;
        if (c.warned) {
            EXPECT_FALSE(std::filesystem::exists(folder.path() / "opened"));
        } else {
            EXPECT_EQ(openedLink(), kPrivacyLink) << run.log;
        }
    }
}

} // namespace
