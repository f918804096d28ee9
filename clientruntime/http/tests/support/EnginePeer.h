#pragma once

// The common-runtime engine's scripted peers (support/engine_peer.py): "h1" (HTTP/1.1 over TCP, by python3-h11) and
// "h2" (HTTP/2 over TLS, by python3-h2, recording the frames it receives), each started once per test executable
// on a port of its own and stopped by its id when the executable ends.

#include "platform/async/SyncWait.h"
#include "platform/testing/LoopbackServerProcess.h"
#include "platform/testing/TempFolder.h"
#include "platform/testing/UnusedPort.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#ifndef QUORVEL_ENGINE_PEER
#error "QUORVEL_ENGINE_PEER comes from the build: the path of support/engine_peer.py"
#endif

namespace testsupport {

class EnginePeer {
public:
    // The HTTP/1.1 peer.
    static EnginePeer &h1() {
        static EnginePeer peer({"h1"});
        return peer;
    }
    // The HTTP/2 peer under |certificate| and |key| (the first caller's).
    static EnginePeer &h2(const std::string &certificate, const std::string &key) {
        static EnginePeer peer({"h2", certificate, key});
        return peer;
    }

    // 0 when it did not start.
    [[nodiscard]] std::uint16_t port() const { return port_; }
    // What it printed so far.
    [[nodiscard]] std::string output() const { return fileText(output_); }
    // Whether it printed |line| within 10 s.
    [[nodiscard]] bool printed(const std::string &line) const {
        return platform::async::runMainUntil(
            [&] { return output().find(line) != std::string::npos; }, std::chrono::seconds(10));
    }

private:
    explicit EnginePeer(const std::vector<std::string> &arguments) {
        const std::uint16_t port = unusedLoopbackPort();
        std::vector<std::string> argv = {QUORVEL_PYTHON, QUORVEL_ENGINE_PEER, std::to_string(port)};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        server_.emplace(QUORVEL_PYTHON, std::move(argv), port, output_);
        if (server_->started()) {
            port_ = port;
        }
    }

    TempFolder folder_;
    std::filesystem::path output_ = folder_.path() / "output";
    std::optional<LoopbackServerProcess> server_;
    std::uint16_t port_ = 0;
};

} // namespace testsupport
