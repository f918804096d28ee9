#pragma once

#include "services/IQuorvelUserSettingCategoryProvider.h"

#include "platform/logging/Logger.h"

namespace services {

// No lock: the session orchestration and the settings service use it from the main thread and tasks
// started from it.
class QuorvelUserSettingCategoryProvider : public IQuorvelUserSettingCategoryProvider {
public:
    QuorvelUserSettingCategoryProvider();
    explicit QuorvelUserSettingCategoryProvider(platform::logging::Logger logger);

    void configure(const QuorvelUserSettingCategory &category) override;
    void resetCategory() override;
    [[nodiscard]] std::optional<QuorvelUserSettingCategory> provide() override;

private:
    platform::logging::Logger logger_;
    std::optional<QuorvelUserSettingCategory> fConfiguredCategory;
};

} // namespace services
