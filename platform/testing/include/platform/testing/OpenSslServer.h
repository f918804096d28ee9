#pragma once

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// An "openssl s_server -www" on 127.0.0.1 (an ephemeral port) with |arguments| added, stopped at the end.
class OpenSslServer {
public:
    explicit OpenSslServer(const std::vector<std::string> &arguments) {
        int out[2];
        if (::pipe(out) != 0) {
            throw std::runtime_error("pipe");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            std::vector<const char *> argv{"openssl", "s_server", "-accept", "127.0.0.1:0", "-www"};
            for (const auto &a : arguments) {
                argv.push_back(a.c_str());
            }
            argv.push_back(nullptr);
            ::execvp("openssl", const_cast<char *const *>(argv.data()));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string text;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline &&
               text.find('\n', text.find("ACCEPT")) == std::string::npos) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 100) > 0 && ::read(out[0], &c, 1) == 1) {
                text += c;
            }
        }
        out_ = out[0];
        auto at = text.find("ACCEPT 127.0.0.1:");
        if (at == std::string::npos) {
            stop();
            throw std::runtime_error("s_server did not start: " + text);
        }
        port_ = std::stoi(text.substr(at + 17));
    }
    ~OpenSslServer() { stop(); }
    OpenSslServer(const OpenSslServer &) = delete;
    OpenSslServer &operator=(const OpenSslServer &) = delete;

    [[nodiscard]] int port() const { return port_; }

private:
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (out_ >= 0) {
            ::close(out_);
            out_ = -1;
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
};

} // namespace testsupport
