#pragma once

// Debian's nghttpd on 127.0.0.1 for tests and benchmarks: HTTP/2 over TLS (ALPN "h2", nothing else) with the given
// certificate and key, serving the files of a folder and, with echoUpload, sending back the body of each POST and
// PUT. Verbose, it writes every connection's handshake and frames to a log of its own. Stopped at the end (by its id).

#include "platform/async/SyncWait.h"
#include "platform/testing/TempFolder.h"
#include "platform/testing/UnusedPort.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

class Nghttpd {
public:
    struct Options {
        std::filesystem::path documentRoot;
        std::filesystem::path certificateFile;
        std::filesystem::path keyFile;
        bool echoUpload = false;
        bool verbose = false;
    };

    // It has started when port() is not 0.
    explicit Nghttpd(const Options &options) {
        const std::uint16_t port = unusedLoopbackPort();
        log_ = folder_.path() / "nghttpd.log";
        std::vector<std::string> arguments = {
            "nghttpd", "--address=127.0.0.1", "--htdocs=" + options.documentRoot.string()};
        if (options.echoUpload) {
            arguments.emplace_back("--echo-upload");
        }
        if (options.verbose) {
            arguments.emplace_back("--verbose");
        }
        arguments.insert(
            arguments.end(), {std::to_string(port), options.keyFile.string(), options.certificateFile.string()});
        std::vector<char *> argv;
        for (std::string &argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execv("/usr/sbin/nghttpd", argv.data());
            ::_exit(127);
        }
        // Up once it accepts: a connect before it listens is refused at once. One that ended (its port taken
        // meanwhile, a certificate it cannot read) says so in its log.
        bool ended = false;
        if (platform::async::runMainUntil(
                [&] {
                    ended = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
                    return ended || accepts(port);
                },
                std::chrono::seconds(10)) &&
            !ended) {
            port_ = port;
        }
        if (ended) {
            pid_ = -1;
        }
    }
    ~Nghttpd() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Nghttpd(const Nghttpd &) = delete;
    Nghttpd &operator=(const Nghttpd &) = delete;

    // 0 when it did not start.
    [[nodiscard]] std::uint16_t port() const { return port_; }
    // What it wrote so far (verbose: a line "The negotiated protocol: <protocol>" for each connection).
    [[nodiscard]] std::string log() const {
        std::ifstream in(log_);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Verbose: the protocol each connection negotiated, in the order they came.
    [[nodiscard]] std::vector<std::string> negotiatedProtocols() const {
        static constexpr std::string_view kPrefix = "The negotiated protocol: ";
        std::vector<std::string> protocols;
        std::istringstream lines(log());
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with(kPrefix)) {
                protocols.push_back(line.substr(kPrefix.size()));
            }
        }
        return protocols;
    }

private:
    static bool accepts(std::uint16_t port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    TempFolder folder_;
    std::filesystem::path log_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace testsupport
