#pragma once

#include "services/models/ContentlessAnswer.h"

namespace services {

// The answer of the feedback post, which has no content.
struct SendFeedBackModel : ContentlessAnswer<SendFeedBackModel> {};

} // namespace services
