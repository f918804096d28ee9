#include "services/QuorvelUserSettingCategoryProvider.h"

#include "common/LogManager.h"

namespace services {

QuorvelUserSettingCategoryProvider::QuorvelUserSettingCategoryProvider()
    : QuorvelUserSettingCategoryProvider(common::getLogger()) {}

QuorvelUserSettingCategoryProvider::QuorvelUserSettingCategoryProvider(platform::logging::Logger logger)
    : logger_(std::move(logger)) {}

void QuorvelUserSettingCategoryProvider::configure(const QuorvelUserSettingCategory &category) {
    fConfiguredCategory = category;
}

void QuorvelUserSettingCategoryProvider::resetCategory() {
    fConfiguredCategory.reset();
}

std::optional<QuorvelUserSettingCategory> QuorvelUserSettingCategoryProvider::provide() {
    if (!fConfiguredCategory) {
        logger_.warning("QuorvelUserSettingCategory is nil, since category has been not set.");
    }
    return fConfiguredCategory;
}

} // namespace services
