#pragma once

#include <string>
#include <vector>

namespace viewer {

// The display texts the session supports for each regional setting, in the application's order.
struct ViewerRegionalSettingsMetadata {
    std::vector<std::string> locales;
    std::vector<std::string> timezones;
    std::vector<std::string> inputMethods;
};

} // namespace viewer
