/*
 * Runs a job and turns whatever it throws into an error record.
 */
#include "JobFailure.h"

#include "platform/logging/LoggingSystem.h"

#include <exception>
#include <string>

namespace platform::async::detail {

void runGuarded(Job &job, std::string_view where) noexcept {
    try {
        job();
    } catch (const std::exception &e) {
        // Building the message or logging it can throw as well, and an exception leaving this
        // noexcept function would terminate the process.
        try {
            logging::LoggingSystem::defaultLogger().error(std::string(where) + " threw: " + e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            logging::LoggingSystem::defaultLogger().error(std::string(where) + " threw a non-standard exception");
        } catch (...) {
        }
    }
}

} // namespace platform::async::detail
