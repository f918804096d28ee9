/*
 * Reads the process environment afresh for each lookup: environmentVariable copies it into a map
 * and searches that, so a result is a copy and changes made between lookups are seen.
 */
#include "sdkruntime/Environment.h"

// Declared at global scope, since inside the namespace it would name a different variable.
extern char **environ;

namespace sdkruntime {

std::optional<std::string> ProcessEnvironment::environmentVariable(std::string_view key) const {
    std::map<std::string, std::string, std::less<>> variables = snapshot();
    auto found = variables.find(key);
    if (found == variables.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::map<std::string, std::string, std::less<>> ProcessEnvironment::snapshot() {
    std::map<std::string, std::string, std::less<>> variables;
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view variable(*entry);
        // Splits at the first "=", so "A=b=c" gives "A" and "b=c", and "A=" gives a present but
        // empty value.
        const std::size_t equals = variable.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        // emplace keeps the first entry when a name occurs twice.
        variables.emplace(std::string(variable.substr(0, equals)), std::string(variable.substr(equals + 1)));
    }
    return variables;
}

} // namespace sdkruntime
