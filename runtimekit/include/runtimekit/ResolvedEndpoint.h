#pragma once

#include <platform/foundation/Value.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace runtimekit {

// What an endpoint rule set resolved to: an endpoint, or the message of the error rule that matched.
class ResolvedEndpoint {
public:
    struct Endpoint {
        std::string url;
        // Each header's values in the order the rule gave them.
        std::map<std::string, std::vector<std::string>> headers;
        std::map<std::string, platform::foundation::Value> properties;
    };
    struct Error {
        std::string message;
    };

    [[nodiscard]] static ResolvedEndpoint endpoint(Endpoint endpoint) { return ResolvedEndpoint(std::move(endpoint)); }
    [[nodiscard]] static ResolvedEndpoint error(std::string message) {
        return ResolvedEndpoint(Error{std::move(message)});
    }

    // The payload of each case, or nullptr.
    [[nodiscard]] const Endpoint *ifEndpoint() const { return std::get_if<Endpoint>(&value_); }
    [[nodiscard]] const Error *ifError() const { return std::get_if<Error>(&value_); }

    [[nodiscard]] const std::variant<Endpoint, Error> &value() const { return value_; }

private:
    explicit ResolvedEndpoint(std::variant<Endpoint, Error> value) : value_(std::move(value)) {}
    std::variant<Endpoint, Error> value_;
};

} // namespace runtimekit
