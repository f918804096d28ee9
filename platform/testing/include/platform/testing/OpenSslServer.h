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
// With |alsoIpv6Loopback| a second one serves the same port on ::1 where this host has it: clients that try both
// loopback addresses of a "*.localhost" name (GLib's resolver gives both) then reach a server on either.
class OpenSslServer {
public:
    explicit OpenSslServer(const std::vector<std::string> &arguments, bool alsoIpv6Loopback = false) {
        port_ = start(arguments, "127.0.0.1:0", main_);
        if (alsoIpv6Loopback) {
            try {
                (void)start(arguments, "[::1]:" + std::to_string(port_), ipv6_);
            } catch (const std::runtime_error &) {
                // No IPv6 loopback here: clients reach 127.0.0.1 alone.
            }
        }
    }
    ~OpenSslServer() {
        stop(ipv6_);
        stop(main_);
    }
    OpenSslServer(const OpenSslServer &) = delete;
    OpenSslServer &operator=(const OpenSslServer &) = delete;

    [[nodiscard]] int port() const { return port_; }

private:
    struct Process {
        pid_t pid = -1;
        int out = -1;
    };

    // Starts one s_server accepting on |accept| and answers the port it reports.
    static int start(const std::vector<std::string> &arguments, const std::string &accept, Process &process) {
        int out[2];
        if (::pipe(out) != 0) {
            throw std::runtime_error("pipe");
        }
        process.pid = ::fork();
        if (process.pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            std::vector<const char *> argv{"openssl", "s_server", "-accept", accept.c_str(), "-www"};
            for (const auto &a : arguments) {
                argv.push_back(a.c_str());
            }
            argv.push_back(nullptr);
            ::execvp("openssl", const_cast<char *const *>(argv.data()));
            ::_exit(127);
        }
        ::close(out[1]);
        process.out = out[0];
        std::string text;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline &&
               text.find('\n', text.find("ACCEPT")) == std::string::npos) {
            pollfd p{process.out, POLLIN, 0};
            if (int ready = ::poll(&p, 1, 100); ready > 0) {
                if (::read(process.out, &c, 1) != 1) {
                    break; // the server ended before it accepted
                }
                text += c;
            }
        }
        auto at = text.find("ACCEPT ");
        auto colon = at == std::string::npos ? at : text.rfind(':', text.find('\n', at));
        if (colon == std::string::npos || colon < at) {
            stop(process);
            throw std::runtime_error("s_server did not start on " + accept + ": " + text);
        }
        return std::stoi(text.substr(colon + 1));
    }
    static void stop(Process &process) {
        if (process.pid > 0) {
            ::kill(process.pid, SIGTERM);
            int status = 0;
            ::waitpid(process.pid, &status, 0);
            process.pid = -1;
        }
        if (process.out >= 0) {
            ::close(process.out);
            process.out = -1;
        }
    }

    Process main_;
    Process ipv6_;
    int port_ = 0;
};

} // namespace testsupport
