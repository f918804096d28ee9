#pragma once

// Debian's nghttpd on 127.0.0.1 for tests and benchmarks: HTTP/2 over TLS (ALPN "h2", nothing else) with the given
// certificate and key, serving the files of a folder and, with echoUpload, sending back the body of each POST and
// PUT. Verbose, it writes every connection's handshake and frames to a log of its own. Stopped at the end (by its id).

#include "platform/testing/LoopbackServerProcess.h"
#include "platform/testing/TempFolder.h"
#include "platform/testing/UnusedPort.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
        server_.emplace("/usr/sbin/nghttpd", std::move(arguments), port, log_);
        if (server_->started()) {
            port_ = port;
        }
    }
    Nghttpd(const Nghttpd &) = delete;
    Nghttpd &operator=(const Nghttpd &) = delete;

    // 0 when it did not start.
    [[nodiscard]] std::uint16_t port() const { return port_; }
    // What it wrote so far (verbose: a line "The negotiated protocol: <protocol>" for each connection).
    [[nodiscard]] std::string log() const { return fileText(log_); }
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
    TempFolder folder_;
    std::filesystem::path log_;
    std::optional<LoopbackServerProcess> server_;
    std::uint16_t port_ = 0;
};

} // namespace testsupport
