#pragma once

#include "platform/async/Executor.h"
#include "platform/async/ThreadPool.h"

#include <optional>
#include <string>

namespace app::orchestrator {

// An optional text as an optional prints: the text, or "nil".
[[nodiscard]] inline std::string optionalText(const std::optional<std::string> &text) {
    return text.value_or("nil");
}

// Where the orchestrator's tasks run.
[[nodiscard]] inline platform::async::Executor &sharedPool() {
    return platform::async::ThreadPool::shared();
}

} // namespace app::orchestrator
