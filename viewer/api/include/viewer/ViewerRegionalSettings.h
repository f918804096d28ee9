#pragma once

#include "viewer/RegionalSettingKeyValue.h"

namespace viewer {

// The regional settings in force for the session.
struct ViewerRegionalSettings {
    RegionalSettingKeyValue locale;
    RegionalSettingKeyValue timezone;
    RegionalSettingKeyValue inputMethod;
};

} // namespace viewer
