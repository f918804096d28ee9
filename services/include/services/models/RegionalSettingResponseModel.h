#pragma once

#include "services/models/ContentlessAnswer.h"

namespace services {

// The answer of persisting regional settings, which has no content.
struct RegionalSettingResponseModel : ContentlessAnswer<RegionalSettingResponseModel> {};

} // namespace services
