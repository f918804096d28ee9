#pragma once

#include "services/QuorvelUserSettingCategory.h"

#include <optional>

namespace services {

// Holds the category (account, stack, user) of the current streaming session.
class IQuorvelUserSettingCategoryProvider {
public:
    virtual ~IQuorvelUserSettingCategoryProvider() = default;
    // Replaces any earlier category.
    virtual void configure(const QuorvelUserSettingCategory &category) = 0;
    virtual void resetCategory() = 0;
    // None (with a warning) until configured or after a reset.
    [[nodiscard]] virtual std::optional<QuorvelUserSettingCategory> provide() = 0;
};

} // namespace services
