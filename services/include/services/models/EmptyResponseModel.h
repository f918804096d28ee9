#pragma once

#include "services/models/ContentlessAnswer.h"

namespace services {

// The answer of the ping, which has no content.
struct EmptyResponseModel : ContentlessAnswer<EmptyResponseModel> {};

} // namespace services
