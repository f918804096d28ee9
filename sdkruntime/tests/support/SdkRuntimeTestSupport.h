#pragma once

// Helpers of the SDK runtime's tests: the shared files in the temporary home, variables set for one test (the clean
// environment clears every TAZU_* variable before the next), and awaiting a task.
#include "support/clean_environment.h"

#include "platform/async/SyncWait.h"
#include "platform/async/Task.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace sdkruntime::testsupport {

using Home = runtimekit::testsupport::CleanEnvironment;

// The config file at its default place, ~/.tazu/config.
inline std::filesystem::path writeConfig(const std::string &text) {
    return Home::writeHomeFile(".tazu/config", text);
}
// The credentials file at its default place, ~/.tazu/credentials.
inline std::filesystem::path writeCredentials(const std::string &text) {
    return Home::writeHomeFile(".tazu/credentials", text);
}

inline void setVariable(const std::string &name, const std::string &value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

template <typename T> T await(platform::async::Task<T> task) {
    return platform::async::syncWait(std::move(task));
}

} // namespace sdkruntime::testsupport
