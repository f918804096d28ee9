/*
 * Gives tests a real sound server and a way to measure what reached it. The first call of
 * PulseDaemon::shared() forks the daemon and blocks until its socket takes a connection, the child
 * exits or the time bound passes; later calls return the same object. A caller checks running()
 * first, then hands server() to recordMonitor(), whose samples toneFrequency() turns into a pitch.
 * Those two functions share one format, mono 16-bit samples at 48000 a second, and the sink is
 * loaded at that same rate.
 */
#pragma once

// A PulseAudio daemon of the test executable's own: started once, as the user, with a private runtime folder, a
// null sink (whose monitor is the default source) and no autospawn, and stopped when the executable ends. Where it
// cannot start, running() is false and why() says why, so that the tests that need it skip.
#include <pulse/simple.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace devicetest {

class PulseDaemon {
public:
    static constexpr const char *kSink = "quorvel_test_sink";

    // The function-local static is built on the first call and destroyed at normal process exit,
    // which is what stops the daemon and removes its folder.
    static PulseDaemon &shared() {
        static PulseDaemon daemon;
        return daemon;
    }

    // pid_ is set only once the socket has accepted a connection, so a child that started but
    // never got that far counts as not running.
    [[nodiscard]] bool running() const { return pid_ > 0; }
    [[nodiscard]] const std::string &why() const { return why_; }
    [[nodiscard]] std::string server() const { return "unix:" + socket_; }

    // The daemon is waited for before its folder goes, so it is no longer using the socket and
    // files there when they are removed. A start that failed leaves pid_ at -1 and only the folder
    // to clear.
    ~PulseDaemon() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

private:
    PulseDaemon() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-pulse-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            why_ = "no temporary folder";
            return;
        }
        folder_ = pattern;
        socket_ = (folder_ / "native").string();
        int out[2];
        // Close-on-exec drops both pipe ends in the daemon, while the copies that dup2 puts on its
        // stdout and stderr stay open across the exec.
        if (::pipe2(out, O_CLOEXEC) != 0) {
            why_ = "no pipe";
            return;
        }
        const std::string home = folder_.string();
        const std::string runtime = (folder_ / "run").string();
        const std::string protocol = "module-native-protocol-unix auth-anonymous=1 socket=" + socket_;
        const std::string sink = std::string("module-null-sink rate=48000 sink_name=") + kSink;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 2);
            ::dup2(out[1], 1);
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
            ::setenv("PULSE_RUNTIME_PATH", runtime.c_str(), 1);
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
            ::execlp(
                "pulseaudio",
                "pulseaudio",
                "--daemonize=no",
                "--exit-idle-time=-1",
                "-n",
                "--use-pid-file=no",
                "--disable-shm=yes",
                "--log-target=stderr",
                ("--load=" + protocol).c_str(),
                ("--load=" + sink).c_str(),
                static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        if (pid < 0) {
            ::close(out[0]);
            why_ = "fork failed";
            return;
        }
        // Up once its socket takes a connection; a daemon that exits, or gives no socket within the bound, is none.
        std::string output;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            if (accepts()) {
                pid_ = pid;
                break;
            }
            int status = 0;
            // WNOHANG keeps the loop turning while the child lives. Once it has exited, this call
            // also reaps it. Status 127 is what the child returns when execlp itself fails.
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                why_ = "pulseaudio exited at once" +
                       std::string(WIFEXITED(status) && WEXITSTATUS(status) == 127 ? " (not installed)" : "");
                break;
            }
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) { // wakes on the daemon's output, else looks again
                char buffer[4096];
                const ssize_t n = ::read(out[0], buffer, sizeof buffer);
                // Reading goes on past the 64 KiB cap and the excess is dropped, so a talkative
                // daemon does not block on a full pipe while it starts.
                if (n > 0 && output.size() < 65536) {
                    output.append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
        ::close(out[0]);
        // An empty why_ here means the deadline passed with the child still there. In the exit
        // case the child is already reaped, and its pid must not be signalled again.
        if (pid_ < 0 && why_.empty()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            why_ = "pulseaudio gave no socket in time";
        }
        // The start of the daemon's own output, at most 400 characters, goes into the reason for a
        // failed start.
        if (pid_ < 0 && !output.empty()) {
            why_ += ": " + output.substr(0, 400);
        }
    }

    [[nodiscard]] bool accepts() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address is zeroed and one byte is left out of the copy, so the path always ends in a
        // null.
        std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
        const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    std::filesystem::path folder_;
    std::string socket_;
    // Stays -1 until the daemon is up; the destructor signals only a positive value.
    pid_t pid_ = -1;
    std::string why_;
};

// Records the sink's monitor: blocking reads of 20 ms, so |frames| bounds the time.
inline std::vector<std::int16_t> recordMonitor(const std::string &server, int frames) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
    int error = 0;
    const std::string monitor = std::string(PulseDaemon::kSink) + ".monitor";
    pa_simple *s = pa_simple_new(
        server.c_str(), "quorvel-test", PA_STREAM_RECORD, monitor.c_str(), "monitor", &spec, nullptr, nullptr, &error);
    std::vector<std::int16_t> samples;
    // No connection gives an empty vector, which toneFrequency() reports as 0.
    if (s == nullptr) {
        return samples;
    }
    // 960 samples at 48000 a second are 20 ms, or 1920 bytes in each read; 50 frames make one
    // second. A failed read ends the recording early and keeps the chunks before it.
    std::vector<std::int16_t> chunk(960);
    for (int i = 0; i < frames; ++i) {
        if (pa_simple_read(s, chunk.data(), chunk.size() * 2, &error) < 0) {
            break;
        }
        samples.insert(samples.end(), chunk.begin(), chunk.end());
    }
    pa_simple_free(s);
    return samples;
}

// The frequency of a steady tone from its rising zero crossings; 0 for near silence.
inline double toneFrequency(const std::vector<std::int16_t> &samples) {
    std::vector<std::size_t> crossings;
    int peak = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            crossings.push_back(i);
        }
    }
    // Three crossings give at least two whole periods to average over, and also keep the divisor
    // below above zero.
    if (peak < 300 || crossings.size() < 3) {
        return 0;
    }
    // Periods between the first and last crossing, divided by the time they span. Crossings at
    // 100, 148 and 196 give 2 * 48000 / 96 = 1000 Hz.
    return static_cast<double>(crossings.size() - 1) * 48000.0 /
           static_cast<double>(crossings.back() - crossings.front());
}

} // namespace devicetest
