#pragma once

#include <string>

namespace services {

// Whose stored viewer settings apply to a session: the account, the stack and the user.
class QuorvelUserSettingCategory {
public:
    QuorvelUserSettingCategory(std::string tazuAccountId, std::string stackName, std::string userName)
        : tazuAccountId_(std::move(tazuAccountId)), stackName_(std::move(stackName)), userName_(std::move(userName)) {}

    [[nodiscard]] const std::string &tazuAccountId() const { return tazuAccountId_; }
    void setTazuAccountId(std::string value) { tazuAccountId_ = std::move(value); }
    [[nodiscard]] const std::string &stackName() const { return stackName_; }
    void setStackName(std::string value) { stackName_ = std::move(value); }
    [[nodiscard]] const std::string &userName() const { return userName_; }
    void setUserName(std::string value) { userName_ = std::move(value); }

private:
    std::string tazuAccountId_;
    std::string stackName_;
    std::string userName_;
};

} // namespace services
