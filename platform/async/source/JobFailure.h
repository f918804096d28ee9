#pragma once

#include "platform/async/Job.h"

#include <string_view>

namespace platform::async::detail {

// Runs a job; an exception leaving it is logged at error level on the default logger as "<where>: <what>".
void runGuarded(Job &job, std::string_view where) noexcept;

} // namespace platform::async::detail
