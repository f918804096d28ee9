#pragma once

#include "platform/core/Error.h"

#include <string>

namespace services {

// A failure known by its domain and code alone ("RefreshTokenNilError", -1), as the user-pool service and the
// session watchers make them.
class DomainError final : public platform::core::Error {
public:
    DomainError(std::string domain, int code) : domain_(std::move(domain)), code_(code) {}
    [[nodiscard]] const std::string &domain() const { return domain_; }
    [[nodiscard]] int code() const { return code_; }
    // "<domain> (code <code>)".
    [[nodiscard]] std::string description() const override { return domain_ + " (code " + std::to_string(code_) + ")"; }

private:
    std::string domain_;
    int code_;
};

} // namespace services
