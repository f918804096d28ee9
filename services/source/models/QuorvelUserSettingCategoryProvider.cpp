/*
 * Holds one optional setting category that is set by configure(), cleared by resetCategory() and
 * handed out by provide().
 */
#include "services/QuorvelUserSettingCategoryProvider.h"

#include "platform/logging/LogManager.h"

namespace services {

QuorvelUserSettingCategoryProvider::QuorvelUserSettingCategoryProvider()
    : QuorvelUserSettingCategoryProvider(platform::logging::getLogger()) {}

QuorvelUserSettingCategoryProvider::QuorvelUserSettingCategoryProvider(platform::logging::Logger logger)
    : logger_(std::move(logger)) {}

void QuorvelUserSettingCategoryProvider::configure(const QuorvelUserSettingCategory &category) {
    fConfiguredCategory = category;
}

void QuorvelUserSettingCategoryProvider::resetCategory() {
    fConfiguredCategory.reset();
}

// An unset category is not an error: the caller gets an empty optional, with a warning logged on
// each such call, and must check the result.
std::optional<QuorvelUserSettingCategory> QuorvelUserSettingCategoryProvider::provide() {
    if (!fConfiguredCategory) {
        logger_.warning("QuorvelUserSettingCategory is nil, since category has been not set.");
    }
    return fConfiguredCategory;
}

} // namespace services
