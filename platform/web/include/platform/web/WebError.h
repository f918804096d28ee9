#pragma once

#include "platform/core/Error.h"

#include <string>
#include <utility>

namespace platform::web {

// A cookie, website-data or snapshot call that the engine could not carry out: the engine's error domain and
// code (WebKit's GError), and its message, which is the description.
class WebError : public platform::core::Error {
public:
    WebError(std::string domain, int code, std::string message)
        : domain_(std::move(domain)), code_(code), message_(std::move(message)) {}

    [[nodiscard]] const std::string &domain() const { return domain_; }
    [[nodiscard]] int code() const { return code_; }
    [[nodiscard]] std::string description() const override { return message_; }

private:
    std::string domain_;
    int code_;
    std::string message_;
};

} // namespace platform::web
