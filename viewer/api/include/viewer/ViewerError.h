#pragma once

#include "platform/core/Error.h"

#include <string>

namespace viewer {

// The error viewer operations throw: one case carrying a message, which is also its description.
class ViewerError : public platform::core::Error {
public:
    [[nodiscard]] static ViewerError error(std::string message) { return ViewerError(std::move(message)); }

    [[nodiscard]] const std::string &message() const { return message_; }
    [[nodiscard]] std::string description() const override { return message_; }

private:
    explicit ViewerError(std::string message) : message_(std::move(message)) {}
    std::string message_;
};

} // namespace viewer
