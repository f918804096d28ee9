#pragma once

// The loopback metadata service of the clean environment (cruntime/auth/tests/support/credentials_service.py), which
// every connection of the C runtime's HTTP table reaches instead of the metadata address, and a recording of the
// log lines of the labels a test asks for.
#include "support/clean_environment.h"

#include "platform/logging/LoggingSystem.h"
#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace sdkruntime::testsupport {

class MetadataServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(authtest::service().plain, 0u) << "the loopback service did not start";
        authtest::service().reset();
        (void)authtest::Redirect::take();
        handler = std::make_shared<::testsupport::RecordingHandler>();
        platform::logging::LoggingSystem::resetForTesting();
        platform::logging::LoggingSystem::bootstrap([h = handler](const std::string &) { return h; });
    }
    void TearDown() override { platform::logging::LoggingSystem::resetForTesting(); }

    // |answers| (a JSON array text) for the metadata documents, the region among them.
    static void scriptMetadata(const std::string &answers) { authtest::service().script("qarv-other", answers); }
    // The paths the service was asked on the documents' route, in order.
    static std::vector<std::string> metadataPaths() {
        std::vector<std::string> paths;
        for (const auto &request : authtest::service().requests("qarv-other")) {
            paths.push_back(request.path);
        }
        return paths;
    }
    // The hosts and ports the C runtime asked for, since the last call.
    static std::vector<std::string> askedHosts() {
        std::vector<std::string> hosts;
        for (const authtest::Redirect::Asked &asked : authtest::Redirect::take()) {
            hosts.push_back(asked.host + ":" + std::to_string(asked.port));
        }
        return hosts;
    }
    // The messages of |label| at debug level, in order.
    [[nodiscard]] std::vector<std::string> debugLines(const std::string &label) const {
        std::vector<std::string> out;
        for (const auto &entry : handler->entries()) {
            if (entry.label == label && entry.level == platform::logging::Level::debug) {
                out.push_back(entry.message);
            }
        }
        return out;
    }

    std::shared_ptr<::testsupport::RecordingHandler> handler;
};

} // namespace sdkruntime::testsupport
