#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sdkruntime {

// Where environment variables are read.
class Environment {
public:
    virtual ~Environment() = default;

    // The variable's value (an empty one included); absent when there is no such variable.
    [[nodiscard]] virtual std::optional<std::string> environmentVariable(std::string_view key) const = 0;
};

// The environment of the running process, read from `environ` at each call.
class ProcessEnvironment final : public Environment {
public:
    [[nodiscard]] std::optional<std::string> environmentVariable(std::string_view key) const override;

    // Every variable of the process at this moment, by name. A variable written twice keeps its first value, as
    // getenv(3) finds it.
    [[nodiscard]] static std::map<std::string, std::string, std::less<>> snapshot();
};

} // namespace sdkruntime
