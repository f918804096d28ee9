#pragma once

// A logger for an operation's context that keeps every record: its level, message and source file, in order.
#include "clientruntime/LogAgent.h"

#include <mutex>
#include <string>
#include <vector>

namespace sdkruntime::testsupport {

class RecordingLogAgent final : public clientruntime::LogAgent {
public:
    struct Record {
        clientruntime::LogAgentLevel level;
        std::string message;
        std::string file;
        std::string function;
    };

    [[nodiscard]] const std::string &name() const override { return name_; }

    void
    log(clientruntime::LogAgentLevel level,
        Message message,
        clientruntime::Deferred<std::optional<Metadata>>,
        clientruntime::Deferred<std::string>,
        std::string_view file,
        std::string_view function,
        std::uint64_t) const override {
        std::lock_guard hold(mutex_);
        records_.push_back({level, message(), std::string(file), std::string(function)});
    }

    [[nodiscard]] std::vector<Record> records() const {
        std::lock_guard hold(mutex_);
        return records_;
    }
    // The messages of one level, in order.
    [[nodiscard]] std::vector<std::string> messages(clientruntime::LogAgentLevel level) const {
        std::vector<std::string> out;
        for (const Record &record : records()) {
            if (record.level == level) {
                out.push_back(record.message);
            }
        }
        return out;
    }
    void clear() {
        std::lock_guard hold(mutex_);
        records_.clear();
    }

private:
    const std::string name_ = "test";
    mutable std::mutex mutex_;
    mutable std::vector<Record> records_;
};

} // namespace sdkruntime::testsupport
