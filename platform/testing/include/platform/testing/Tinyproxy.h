#pragma once

// Debian's tinyproxy on 127.0.0.1 for tests: Basic credentials when given, and its log, whose "Request" lines show
// each CONNECT it was asked for. Stopped at the end (by its id).

#include "platform/async/SyncWait.h"
#include "platform/testing/TempFolder.h"
#include "platform/testing/UnusedPort.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

class Tinyproxy {
public:
    // |credentials|: the user name and password it asks for (BasicAuth); none: it takes every client of 127.0.0.1.
    // It has started when port() is not 0.
    explicit Tinyproxy(std::optional<std::pair<std::string, std::string>> credentials = std::nullopt) {
        const std::uint16_t port = unusedLoopbackPort();
        const auto conf = (folder_.path() / "tinyproxy.conf").string();
        log_ = (folder_.path() / "tinyproxy.log").string();
        {
            std::ofstream out(conf);
            out << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 32\nAllow 127.0.0.1\n"
                << "LogLevel Connect\nLogFile \"" << log_ << "\"\n";
            if (credentials) {
                out << "BasicAuth " << credentials->first << " " << credentials->second << "\n";
            }
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl("/usr/bin/tinyproxy", "tinyproxy", "-d", "-c", conf.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        // Up once it accepts: a connect before it listens is refused at once.
        if (platform::async::runMainUntil([&] { return accepts(port); }, std::chrono::seconds(10))) {
            port_ = port;
        }
    }
    ~Tinyproxy() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Tinyproxy(const Tinyproxy &) = delete;
    Tinyproxy &operator=(const Tinyproxy &) = delete;

    // 0 when it did not start.
    [[nodiscard]] std::uint16_t port() const { return port_; }
    // Its log so far.
    [[nodiscard]] std::string log() const {
        std::ifstream in(log_);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // How many times it was asked to CONNECT to |target| ("host:port").
    [[nodiscard]] std::size_t connects(const std::string &target) const {
        std::istringstream lines(log());
        std::size_t n = 0;
        for (std::string line; std::getline(lines, line);) {
            n += line.find("Request") != std::string::npos && line.find("CONNECT " + target + " ") != std::string::npos;
        }
        return n;
    }

private:
    static bool accepts(std::uint16_t port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    TempFolder folder_;
    std::string log_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace testsupport
