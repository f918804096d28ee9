#pragma once

#include "platform/logging/BackendLevel.h"
#include "platform/logging/BackendRecord.h"
#include "platform/logging/Destination.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::logging {

// A back-end logger: an identifier, an output level and destinations. Thread-safe.
class BackendLogger {
public:
    explicit BackendLogger(std::string identifier);
    BackendLogger(const BackendLogger &) = delete;
    BackendLogger &operator=(const BackendLogger &) = delete;

    [[nodiscard]] const std::string &identifier() const noexcept { return identifier_; }
    [[nodiscard]] BackendLevel outputLevel() const noexcept { return outputLevel_.load(std::memory_order_relaxed); }
    void setOutputLevel(BackendLevel level) noexcept { outputLevel_.store(level, std::memory_order_relaxed); }

    void addDestination(std::shared_ptr<Destination> destination);
    [[nodiscard]] std::vector<std::shared_ptr<Destination>> destinations() const;

    [[nodiscard]] bool isEnabledFor(BackendLevel level) const noexcept { return admits(outputLevel(), level); }

    // Stamps the record with the date and the calling thread (unless set) and passes it to each destination
    // whose own level admits it. Records below the logger's level are dropped.
    void log(BackendRecord record) const;

private:
    std::string identifier_;
    std::atomic<BackendLevel> outputLevel_{BackendLevel::debug};
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Destination>> destinations_;
};

} // namespace platform::logging
