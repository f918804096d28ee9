/*
 * Carries a navigation failure as a kind plus the text that caused it. The three static factories
 * are the way to create one, since the constructor is private, and each moves its argument into
 * the payload that payload() returns.
 */
#pragma once

#include "platform/foundation/Error.h"

#include <optional>
#include <string>

namespace app {

// A page route that is malformed or unknown.
class NavigationError : public platform::foundation::Error {
public:
    enum class Case { invalidRoute, notRegisteredRoute, nullReference };

    [[nodiscard]] static NavigationError invalidRoute(std::string route) {
        return NavigationError(Case::invalidRoute, std::move(route));
    }
    [[nodiscard]] static NavigationError notRegisteredRoute(std::string route) {
        return NavigationError(Case::notRegisteredRoute, std::move(route));
    }
    [[nodiscard]] static NavigationError nullReference(std::string text) {
        return NavigationError(Case::nullReference, std::move(text));
    }

    [[nodiscard]] Case errorCase() const { return case_; }
    [[nodiscard]] const std::string &payload() const { return payload_; }
    // Wraps description(), so the optional holds a value for each of the three cases.
    [[nodiscard]] std::optional<std::string> errorDescription() const { return description(); }
    [[nodiscard]] std::string description() const override;

private:
    NavigationError(Case c, std::string payload) : case_(c), payload_(std::move(payload)) {}
    Case case_;
    std::string payload_;
};

} // namespace app
