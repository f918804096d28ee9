#pragma once

#include "platform/core/Error.h"

#include <string>

namespace platform::updater {

// Why an update cycle ended without installing. The codes are the ones the delegate's callers compare against.
class UpdaterError : public platform::core::Error {
public:
    enum class Code : int {
        notConfigured = 1,
        appcastFailed = 1000,
        noUpdateFound = 1001,
        downloadFailed = 2001,
        extractionFailed = 3001,
        installationFailed = 4001,
        installationNotOwned = 4002,
        installationCanceled = 4007,
    };

    UpdaterError(Code code, std::string detail = {}) : code_(code), detail_(std::move(detail)) {}

    [[nodiscard]] Code code() const { return code_; }
    [[nodiscard]] int numericCode() const { return static_cast<int>(code_); }
    [[nodiscard]] const std::string &detail() const { return detail_; }
    // The fixed text of the code, then ": " and the detail when there is one.
    [[nodiscard]] std::string description() const override;

private:
    Code code_;
    std::string detail_;
};

} // namespace platform::updater
