/*
 * Turns the exception being handled into text and passes it to the reporter set for the process,
 * or to standard error when none is set. The reporter is a single atomic pointer, so it may be
 * changed while callbacks fail on other threads.
 */
#include "platform/core/CallbackGuard.h"

#include "platform/core/Error.h"

#include <atomic>
#include <cstdio>

namespace platform::core {
namespace {

void writeToStandardError(std::string_view callback, std::string_view failure) {
    // The views need not end in a null character, so their lengths are passed as precisions.
    std::fprintf(
        stderr,
        "%.*s threw: %.*s\n",
        static_cast<int>(callback.size()),
        callback.data(),
        static_cast<int>(failure.size()),
        failure.data());
}

std::atomic<CallbackFailureReporter> s_reporter{nullptr};

} // namespace

void setCallbackFailureReporter(CallbackFailureReporter reporter) noexcept {
    s_reporter.store(reporter, std::memory_order_release);
}

std::string describeFailure(const std::exception_ptr &failure, std::string_view unknown) {
    // Rethrowing a null exception_ptr is undefined, so it is answered first.
    if (!failure) {
        return std::string(unknown);
    }
    try {
        std::rethrow_exception(failure);
    } catch (const Error &error) {
        try {
            return error.description();
        } catch (...) {
            return error.what(); // a description that fails itself; what() never throws
        }
    } catch (const std::exception &error) {
        return error.what();
    } catch (...) {
        return std::string(unknown);
    }
}

void reportCallbackFailure(std::string_view callback) noexcept {
    // Loaded once, so the pointer tested is the one called.
    CallbackFailureReporter reporter = s_reporter.load(std::memory_order_acquire);
    if (reporter == nullptr) {
        reporter = writeToStandardError;
    }
    try {
        reporter(callback, describeFailure(std::current_exception()));
    } catch (...) {
        // Describing or reporting failed too (out of memory, a reporter that throws): say so without allocating.
        std::fprintf(
            stderr,
            "%.*s threw, and the failure could not be reported\n",
            static_cast<int>(callback.size()),
            callback.data());
    }
}

} // namespace platform::core
