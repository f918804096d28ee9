/*
 * Carries one failure as a case plus an optional text: a named factory fixes the case, and a
 * catcher branches on errorCase() while description() gives printable text.
 */
#pragma once

#include "platform/core/Error.h"

#include <optional>
#include <string>

namespace clientruntime {

// The failures of endpoint resolution and of choosing an endpoint's auth scheme.
class EndpointError : public platform::core::Error {
public:
    enum class Case { hostnameIsNil, partitionsEmpty, unresolved, authScheme };

    // Takes a plain string, as partitionsEmpty does, so message() is engaged for these two cases,
    // whereas unresolved and authScheme accept std::nullopt.
    [[nodiscard]] static EndpointError hostnameIsNil(std::string message) {
        return EndpointError(Case::hostnameIsNil, std::move(message));
    }
    [[nodiscard]] static EndpointError partitionsEmpty(std::string message) {
        return EndpointError(Case::partitionsEmpty, std::move(message));
    }
    // The message of the rule set's error rule.
    [[nodiscard]] static EndpointError unresolved(std::optional<std::string> message) {
        return EndpointError(Case::unresolved, std::move(message));
    }
    [[nodiscard]] static EndpointError authScheme(std::optional<std::string> message) {
        return EndpointError(Case::authScheme, std::move(message));
    }

    [[nodiscard]] Case errorCase() const { return case_; }
    [[nodiscard]] const std::optional<std::string> &message() const { return message_; }
    // The fallback covers only an absent message: std::nullopt gives "endpoint error", but a
    // present, empty string is returned empty.
    [[nodiscard]] std::string description() const override { return message_.value_or("endpoint error"); }

private:
    // Private, so new case and message pairs come only from the factories.
    EndpointError(Case errorCase, std::optional<std::string> message)
        : case_(errorCase), message_(std::move(message)) {}

    Case case_;
    std::optional<std::string> message_;
};

} // namespace clientruntime
