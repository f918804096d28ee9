#pragma once

#include <stdexcept>
#include <string>

namespace platform::di {

// A factory asked, directly or through others, for the service it is building.
class CircularDependencyError : public std::logic_error {
public:
    explicit CircularDependencyError(const std::string &typeName)
        : std::logic_error("Circular dependency while resolving " + typeName) {}
};

} // namespace platform::di
