#pragma once

#include <string>

namespace viewer {

// One regional setting: the application's code for it and the display text the user sees (the same text as the
// matching entry of the supported list). The viewer reads only the value.
struct RegionalSettingKeyValue {
    std::string key;
    std::string value;
};

} // namespace viewer
