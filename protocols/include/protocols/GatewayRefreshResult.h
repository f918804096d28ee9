#pragma once

#include <string>
#include <utility>

namespace protocols {

// The outcome of one refresh of the Mivo gateway token.
class GatewayRefreshResult {
public:
    enum class Case { Success, Failed };

    [[nodiscard]] static GatewayRefreshResult Success(std::string message) {
        return GatewayRefreshResult(Case::Success, 0, std::move(message));
    }
    [[nodiscard]] static GatewayRefreshResult Failed(int statusCode, std::string errorMessage) {
        return GatewayRefreshResult(Case::Failed, statusCode, std::move(errorMessage));
    }

    [[nodiscard]] Case resultCase() const { return case_; }
    // Success: the message.
    [[nodiscard]] const std::string &message() const { return text_; }
    // Failed: the status code and the error message.
    [[nodiscard]] int statusCode() const { return statusCode_; }
    [[nodiscard]] const std::string &errorMessage() const { return text_; }

    friend bool operator==(const GatewayRefreshResult &, const GatewayRefreshResult &) = default;

private:
    GatewayRefreshResult(Case c, int statusCode, std::string text)
        : case_(c), statusCode_(statusCode), text_(std::move(text)) {}
    Case case_;
    int statusCode_;
    std::string text_;
};

} // namespace protocols
