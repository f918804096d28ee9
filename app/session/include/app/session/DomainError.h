#pragma once

#include "services/DomainError.h"

namespace app {

// The watchdogs' failures known by domain and code alone ("idToken not found", -1).
using DomainError = services::DomainError;

} // namespace app
