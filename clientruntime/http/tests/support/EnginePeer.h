#pragma once

// The common-runtime engine's scripted peers (support/engine_peer.py): "h1" (HTTP/1.1 over TCP, by python3-h11) and
// "h2" (HTTP/2 over TLS, by python3-h2, recording the frames it receives), each started once per test executable
// and ended by its id when the executable ends.

#include "tls_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <regex>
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
        static EnginePeer peer({QUORVEL_PYTHON, QUORVEL_ENGINE_PEER, "h1"});
        return peer;
    }
    // The HTTP/2 peer under |certificate| and |key| (the first caller's).
    static EnginePeer &h2(const std::string &certificate, const std::string &key) {
        static EnginePeer peer({QUORVEL_PYTHON, QUORVEL_ENGINE_PEER, "h2", certificate, key});
        return peer;
    }

    // 0 when it did not start.
    [[nodiscard]] std::uint16_t port() const { return port_; }
    [[nodiscard]] std::string output() { return process_.text(); }
    // Whether |line| was printed within 10 s.
    [[nodiscard]] bool printed(const std::string &line) { return process_.waitForText(line); }

private:
    explicit EnginePeer(const std::vector<std::string> &arguments) : process_(arguments) {
        std::regex portLine("PORT ([0-9]+)");
        (void)iotest::Signal::waitFor(
            [&] {
                std::smatch match;
                std::string text = process_.text();
                if (std::regex_search(text, match, portLine)) {
                    port_ = static_cast<std::uint16_t>(std::stoul(match[1]));
                }
                return port_ != 0;
            },
            std::chrono::milliseconds(10000));
    }

    iotest::Peer process_;
    std::uint16_t port_ = 0;
};

} // namespace testsupport
