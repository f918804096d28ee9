#pragma once

#include "platform/core/Error.h"

#include <string>

namespace platform::di {

// A factory asked, directly or through others, for the service it is building.
class CircularDependencyError : public platform::core::Error {
public:
    explicit CircularDependencyError(std::string typeName) : typeName_(std::move(typeName)) {}
    [[nodiscard]] std::string description() const override {
        return "Circular dependency while resolving " + typeName_;
    }

private:
    std::string typeName_;
};

} // namespace platform::di
