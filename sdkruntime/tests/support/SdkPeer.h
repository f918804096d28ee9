#pragma once

// The loopback peer of support/sdk_peer.py, started once per test executable on a port of its own and stopped by its
// id when the executable ends.
#include "platform/testing/LoopbackServerProcess.h"
#include "platform/testing/UnusedPort.h"

#include <cstdint>
#include <memory>
#include <string>

#ifndef SDKRUNTIME_TEST_SUPPORT_DIR
#error "SDKRUNTIME_TEST_SUPPORT_DIR comes from the build"
#endif

namespace sdkruntime::testsupport {

class SdkPeer {
public:
    // 0 when it did not start.
    [[nodiscard]] static std::uint16_t port() {
        static SdkPeer peer;
        return peer.port_;
    }

private:
    SdkPeer() {
        const std::uint16_t port = ::testsupport::unusedLoopbackPort();
        server_ = std::make_unique<::testsupport::LoopbackServerProcess>(
            QUORVEL_PYTHON,
            std::vector<std::string>{
                QUORVEL_PYTHON, std::string(SDKRUNTIME_TEST_SUPPORT_DIR) + "/sdk_peer.py", std::to_string(port)},
            port);
        if (server_->started()) {
            port_ = port;
        }
    }

    std::unique_ptr<::testsupport::LoopbackServerProcess> server_;
    std::uint16_t port_ = 0;
};

} // namespace sdkruntime::testsupport
