#pragma once

#include <string>

namespace services {

// The identity of the user's stack, split from its resource name.
class QuorvelStackEntity {
public:
    QuorvelStackEntity(std::string stackName, std::string tazuAccountId)
        : fStackName(std::move(stackName)), fTazuAccountId(std::move(tazuAccountId)) {}

    [[nodiscard]] const std::string &stackName() const { return fStackName; }
    [[nodiscard]] const std::string &tazuAccountId() const { return fTazuAccountId; }

private:
    std::string fStackName;
    std::string fTazuAccountId;
};

} // namespace services
