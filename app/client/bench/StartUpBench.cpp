// From the start of the installed quorvel-client until its main window is mapped on the X server, against the same
// for a bare GTK 4 window holding a WebKitGTK view (quorvel-bare-web-window, built beside it). The program is put
// into a temporary prefix with cmake --install, every XDG folder and its home inside that folder; both programs run
// on an Xvfb and a session bus of the benchmark's own, one after the other in every iteration. "ratio" (the bare
// window's median over the client's: throughput, above 1 the client is faster) is the figure to read: what the
// client's start-up adds to the toolkit's and the web engine's own.
#include "platform/testing/TempFolder.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kWindowDeadline = 60s;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Starts |arguments| with |environment|, its standard output and error appended to |output|. Descriptors without
// FD_CLOEXEC stay open in the child.
pid_t spawn(
    const std::vector<std::string> &arguments, const std::vector<std::string> &environment, const fs::path &output) {
    std::vector<std::string> argCopies = arguments;
    std::vector<char *> argv;
    for (auto &a : argCopies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> envCopies = environment;
    std::vector<char *> envp;
    for (auto &e : envCopies) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argCopies[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw std::runtime_error("cannot start " + arguments[0]);
    }
    return pid;
}

// SIGTERM, then SIGKILL if it is still there after five seconds.
void stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + 5s;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        ::usleep(10000);
    }
}

std::string lastLine(const fs::path &file) {
    std::ifstream in(file);
    std::string line;
    std::string last;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            last = line;
        }
    }
    return last;
}

// A server that writes where it listens on a descriptor it is given (Xvfb -displayfd, dbus-daemon --print-address):
// the descriptor's number is appended to the last of |head|, |tail| follows.
class Server {
public:
    Server(
        const std::string &name,
        const std::vector<std::string> &head,
        const std::vector<std::string> &tail,
        const std::vector<std::string> &environment,
        const fs::path &log) {
        int fds[2];
        if (::pipe(fds) != 0) {
            throw std::runtime_error("pipe");
        }
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        std::vector<std::string> arguments = head;
        arguments.back() += std::to_string(fds[1]);
        arguments.insert(arguments.end(), tail.begin(), tail.end());
        try {
            pid_ = spawn(arguments, environment, log);
        } catch (...) {
            ::close(fds[0]);
            ::close(fds[1]);
            throw;
        }
        ::close(fds[1]);
        const auto deadline = Clock::now() + 20s;
        char c = 0;
        while (Clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                continue;
            }
            if (::read(fds[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            address_ += c;
        }
        ::close(fds[0]);
        if (address_.empty()) {
            stop(pid_);
            throw std::runtime_error(name + " did not start: " + lastLine(log));
        }
    }
    ~Server() { stop(pid_); }
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    [[nodiscard]] const std::string &address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

// A window gone between its map and our look at it is no fault of the benchmark.
int ignoreXErrors(Display *, XErrorEvent *) {
    return 0;
}

// The pid that GDK gives a toplevel window, or none.
std::optional<long> windowPid(Display *display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    std::optional<long> pid;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && count == 1 && format == 32) {
        pid = *reinterpret_cast<long *>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return pid;
}

struct Run {
    std::optional<double> seconds;
    std::string fault;
};

// Starts |arguments| and waits for the first toplevel window of that process to be mapped: the seconds from the
// start, or why there were none. The process is ended either way.
Run secondsToFirstWindow(
    const std::string &displayName,
    const std::vector<std::string> &arguments,
    const std::vector<std::string> &environment,
    const fs::path &output) {
    Display *display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) {
        throw std::runtime_error("cannot open the display " + displayName);
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    std::error_code ignored;
    fs::remove(output, ignored);
    const auto start = Clock::now();
    const pid_t pid = spawn(arguments, environment, output);
    Run run;
    std::optional<int> ended;
    while (!run.seconds && !ended && Clock::now() < start + kWindowDeadline) {
        while (!run.seconds && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.override_redirect == False &&
                windowPid(display, event.xmap.window) == static_cast<long>(pid)) {
                run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            }
        }
        if (!run.seconds) {
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            (void)::poll(&p, 1, 20);
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                ended = status;
            }
        }
    }
    XCloseDisplay(display);
    if (ended) {
        const int status = *ended;
        run.fault = fs::path(arguments[0]).filename().string() + " ended before it mapped a window (" +
                    (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                       : "signal " + std::to_string(WTERMSIG(status))) +
                    "): " + lastLine(output);
    } else {
        stop(pid);
        if (!run.seconds) {
            run.fault = fs::path(arguments[0]).filename().string() + " mapped no window within 60 s";
        }
    }
    return run;
}

// The program installed into a temporary prefix, an X server, a session bus, and a home whose end-user agreement is
// accepted (so the main window is the first the client shows).
class StartUpBed {
public:
    StartUpBed() {
        fs::create_directories(root() / "home" / "defaults");
        fs::create_directories(root() / "runtime");
        fs::permissions(root() / "runtime", fs::perms::owner_all);
        std::ofstream(root() / "home" / "defaults" / "com.quorvel.client.json")
            << R"({"EndUserAgreementAccepted": true})";
        environment_ = {
            "HOME=" + root().string(),
            "QUORVEL_HOME=" + (root() / "home").string(),
            "XDG_DATA_HOME=" + (root() / "data").string(),
            "XDG_CONFIG_HOME=" + (root() / "config").string(),
            "XDG_CACHE_HOME=" + (root() / "cache").string(),
            "XDG_DATA_DIRS=" + (root() / "prefix" / "share").string() + ":/usr/share",
            "XDG_RUNTIME_DIR=" + (root() / "runtime").string(),
            "GDK_BACKEND=x11",
            "NO_AT_BRIDGE=1",
            "GTK_A11Y=none",
        };
        for (const char *name : {"PATH", "LANG"}) {
            if (const char *value = std::getenv(name)) {
                environment_.push_back(std::string(name) + "=" + value);
            }
        }
        // The registration of the desktop entry, run by the install, writes into the XDG folders above.
        const pid_t install = spawn(
            {QUORVEL_CMAKE, "--install", QUORVEL_BUILD_DIR, "--prefix", prefix().string()},
            environment_,
            root() / "install.log");
        int status = 0;
        ::waitpid(install, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            throw std::runtime_error("cmake --install failed: " + lastLine(root() / "install.log"));
        }
        startXServer();
        environment_.push_back("DISPLAY=:" + x_->address());
        bus_.emplace(
            "dbus-daemon",
            std::vector<std::string>{QUORVEL_DBUS_DAEMON, "--session", "--nofork", "--print-address="},
            std::vector<std::string>{},
            environment_,
            root() / "dbus.log");
        environment_.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_->address());
    }

    [[nodiscard]] Run client() const {
        return run({(prefix() / "bin" / "quorvel-client").string()}, root() / "client.out");
    }
    [[nodiscard]] Run bare() const { return run({QUORVEL_BARE_WEB_WINDOW}, root() / "bare.out"); }

private:
    // On a display number of its own, away from the low ones that other servers on this machine pick first: a server
    // that could not take its number, or that no client can reach, is replaced by one on another number. -noreset:
    // between two runs the server has no client, and a server resetting then refuses the next run's connection.
    void startXServer() {
        std::random_device random;
        std::string lastFault;
        for (int attempt = 0; attempt < 8; ++attempt) {
            const std::string number = std::to_string(200 + random() % 800);
            try {
                x_.emplace(
                    "Xvfb",
                    std::vector<std::string>{QUORVEL_XVFB, ":" + number, "-displayfd", ""},
                    std::vector<std::string>{"-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"},
                    environment_,
                    root() / "xvfb.log");
            } catch (const std::runtime_error &e) {
                lastFault = e.what();
                continue;
            }
            if (Display *display = XOpenDisplay((":" + x_->address()).c_str())) {
                XCloseDisplay(display);
                return;
            }
            lastFault = "cannot open the display :" + x_->address();
            x_.reset();
        }
        throw std::runtime_error("no X server: " + lastFault);
    }
    [[nodiscard]] Run run(const std::vector<std::string> &arguments, const fs::path &output) const {
        try {
            return secondsToFirstWindow(display(), arguments, environment_, output);
        } catch (const std::runtime_error &e) {
            throw std::runtime_error(
                std::string(e.what()) + " (the X server's last words: " + lastLine(root() / "xvfb.log") + ")");
        }
    }
    [[nodiscard]] const fs::path &root() const { return folder_.path(); }
    [[nodiscard]] fs::path prefix() const { return root() / "prefix"; }
    [[nodiscard]] std::string display() const { return ":" + x_->address(); }

    testsupport::TempFolder folder_;
    std::vector<std::string> environment_;
    std::optional<Server> x_;
    std::optional<Server> bus_;
};

// The seconds of the client's and the bare window's runs, one of each per iteration; the client's fault, and no
// seconds of it, when it did not come up.
struct Measured {
    std::vector<double> client;
    std::vector<double> bare;
    std::string clientFault;
};

Measured measure(benchmark::State &state, const StartUpBed &bed) {
    Measured out;
    for (auto _ : state) {
        // Once the client has shown that it does not come up, only the bare window is measured, for the message.
        const Run clientRun = out.clientFault.empty() ? bed.client() : Run{};
        const Run bareRun = bed.bare();
        if (!bareRun.seconds) {
            throw std::runtime_error(bareRun.fault);
        }
        out.bare.push_back(*bareRun.seconds);
        if (clientRun.seconds) {
            out.client.push_back(*clientRun.seconds);
        } else if (out.clientFault.empty()) {
            out.clientFault = clientRun.fault;
        }
        state.SetIterationTime(clientRun.seconds.value_or(*bareRun.seconds));
    }
    return out;
}

void InstalledClientVersusBareWebWindow(benchmark::State &state) {
    XSetErrorHandler(ignoreXErrors);
    Measured runs;
    try {
        const StartUpBed bed;
        runs = measure(state, bed);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        return;
    }
    if (!runs.clientFault.empty()) {
        char bare[96];
        std::snprintf(
            bare,
            sizeof bare,
            " (the bare web window: median %.0f ms of %zu)",
            1000 * median(runs.bare),
            runs.bare.size());
        state.SkipWithError((runs.clientFault + bare).c_str());
        return;
    }
    state.counters["client_ms"] = 1000 * median(runs.client);
    state.counters["bare_ms"] = 1000 * median(runs.bare);
    state.counters["ratio"] = median(runs.bare) / median(runs.client);
}
// Each iteration starts both programs once; the counters are the medians of the five.
BENCHMARK(InstalledClientVersusBareWebWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(QUORVEL_BENCH_SMOKE ? 1 : 5);

} // namespace
