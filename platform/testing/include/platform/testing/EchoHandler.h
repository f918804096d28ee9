#pragma once

#include "platform/logging/LogHandler.h"

#include <cstdio>
#include <optional>
#include <string>

namespace testsupport {

// A log handler that writes every record to standard error as "<level> <file>:<line> <message>", for death
// tests: the records of the child die with it, and its standard error is what the test reads.
class EchoHandler final : public platform::logging::LogHandler {
public:
    [[nodiscard]] platform::logging::Level logLevel() const override { return platform::logging::Level::trace; }
    void setLogLevel(platform::logging::Level) override {}
    [[nodiscard]] platform::logging::Metadata metadata() const override { return {}; }
    void setMetadata(platform::logging::Metadata) override {}
    [[nodiscard]] std::optional<platform::logging::MetadataValue> metadataValue(const std::string &) const override {
        return std::nullopt;
    }
    void setMetadataValue(const std::string &, std::optional<platform::logging::MetadataValue>) override {}
    void log(const platform::logging::LogRecord &record) override {
        std::string line = std::string(platform::logging::levelName(record.level)) + " " +
                           std::string(record.location.file) + ":" + std::to_string(record.location.line) + " " +
                           std::string(record.message) + "\n";
        std::fputs(line.c_str(), stderr);
    }
};

} // namespace testsupport
