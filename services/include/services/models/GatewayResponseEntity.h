#pragma once

#include <optional>
#include <string>

namespace services {

// The outcome of one portal request: whether it succeeded (status 100 to 399), the status (0 without an
// HTTP answer), the assembled error text and the decoded payload.
template <class T> class GatewayResponseEntity {
public:
    GatewayResponseEntity() = default;
    GatewayResponseEntity(bool succeed, int httpStatusCode, std::optional<T> payload, std::string error)
        : fSucceed(succeed), fHttpStatusCode(httpStatusCode), fError(std::move(error)), fPayload(std::move(payload)) {}

    [[nodiscard]] bool succeed() const { return fSucceed; }
    [[nodiscard]] int httpStatusCode() const { return fHttpStatusCode; }
    [[nodiscard]] const std::string &errorMessage() const { return fError; }
    [[nodiscard]] const std::optional<T> &payload() const { return fPayload; }

    // Six lines; the payload shows only as "xxx" or "<nil>", never its content.
    [[nodiscard]] std::string description() const {
        return "{\n  succeed: " + std::string(fSucceed ? "true" : "false") +
               ",\n  httpStatusCode: " + std::to_string(fHttpStatusCode) + ",\n  error: " + fError +
               ",\n  payload: " + (fPayload ? "xxx" : "<nil>") + "\n}";
    }

private:
    bool fSucceed = false;
    int fHttpStatusCode = 0;
    std::string fError;
    std::optional<T> fPayload;
};

} // namespace services
