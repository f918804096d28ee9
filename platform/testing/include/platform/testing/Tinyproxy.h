#pragma once

// Debian's tinyproxy on 127.0.0.1 for tests: Basic credentials when given, and its log, whose "Request" lines show
// each CONNECT it was asked for. Stopped at the end (by its id).

#include "platform/testing/LoopbackServerProcess.h"
#include "platform/testing/TempFolder.h"
#include "platform/testing/UnusedPort.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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
        server_.emplace("/usr/bin/tinyproxy", std::vector<std::string>{"tinyproxy", "-d", "-c", conf}, port);
        if (server_->started()) {
            port_ = port;
        }
    }
    Tinyproxy(const Tinyproxy &) = delete;
    Tinyproxy &operator=(const Tinyproxy &) = delete;

    // 0 when it did not start.
    [[nodiscard]] std::uint16_t port() const { return port_; }
    // Its log so far.
    [[nodiscard]] std::string log() const { return fileText(log_); }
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
    TempFolder folder_;
    std::string log_;
    std::optional<LoopbackServerProcess> server_;
    std::uint16_t port_ = 0;
};

} // namespace testsupport
