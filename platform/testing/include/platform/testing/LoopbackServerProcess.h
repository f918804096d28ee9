#pragma once

// A peer server that a test starts as a process of its own on a loopback port: up once it accepts there, stopped at
// the end by its id (never by its name).

#include "platform/async/SyncWait.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Whether something accepts TCP connections on 127.0.0.1:|port| now (a connect before it listens is refused at once).
inline bool acceptsOnLoopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// The whole of a text file, or "" when it cannot be read.
inline std::string fileText(const std::filesystem::path &path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LoopbackServerProcess {
public:
    // Runs |program| with |arguments| (the first is its name), its standard output and error into |output| when given,
    // and waits up to 10 s for it to accept on 127.0.0.1:|port|. One that ends first (its port taken meanwhile, a
    // file it cannot read) is not waited for; started() then is false.
    LoopbackServerProcess(
        const std::string &program,
        std::vector<std::string> arguments,
        std::uint16_t port,
        const std::optional<std::filesystem::path> &output = std::nullopt) {
        std::vector<char *> argv;
        for (std::string &argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            if (output) {
                const int out = ::open(output->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        bool ended = false;
        started_ = platform::async::runMainUntil(
                       [&] {
                           ended = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
                           return ended || acceptsOnLoopback(port);
                       },
                       std::chrono::seconds(10)) &&
                   !ended;
        if (ended) {
            pid_ = -1;
        }
    }
    ~LoopbackServerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    LoopbackServerProcess(const LoopbackServerProcess &) = delete;
    LoopbackServerProcess &operator=(const LoopbackServerProcess &) = delete;

    [[nodiscard]] bool started() const { return started_; }

private:
    pid_t pid_ = -1;
    bool started_ = false;
};

} // namespace testsupport
