/*
 * Completes a record and sends it to each destination whose own level admits it. The lock guards
 * only the destination list.
 */
#include "platform/logging/BackendLogger.h"

#include "platform/core/ThreadIdentity.h"

namespace platform::logging {

BackendLogger::BackendLogger(std::string identifier) : identifier_(std::move(identifier)) {}

void BackendLogger::addDestination(std::shared_ptr<Destination> destination) {
    if (!destination) {
        return;
    }
    std::lock_guard lock(mutex_);
    destinations_.push_back(std::move(destination));
}

std::vector<std::shared_ptr<Destination>> BackendLogger::destinations() const {
    std::lock_guard lock(mutex_);
    return destinations_;
}

void BackendLogger::log(BackendRecord record) const {
    if (!isEnabledFor(record.level)) {
        return;
    }
    // A default time point counts as "not set", so a date the caller supplied, such as one from a
    // replaced clock, is kept.
    if (record.date == std::chrono::system_clock::time_point{}) {
        record.date = std::chrono::system_clock::now();
    }
    if (record.thread.empty()) {
        record.thread = core::currentThreadDescription();
    }
    if (record.loggerIdentifier.empty()) {
        record.loggerIdentifier = identifier_;
    }
    // destinations() returns a copy, so no lock is held while sending; a destination added
    // meanwhile starts with the next record.
    for (const auto &destination : destinations()) {
        if (admits(destination->outputLevel(), record.level)) {
            destination->send(record);
        }
    }
}

} // namespace platform::logging
