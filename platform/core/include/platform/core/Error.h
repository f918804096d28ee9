#pragma once

#include <exception>
#include <string>

namespace platform::core {

// The one base of every typed failure thrown by the C++ side. what() returns the same text as description().
class Error : public std::exception {
public:
    ~Error() override = default;

    // The human-readable text callers show or log.
    [[nodiscard]] virtual std::string description() const = 0;

    [[nodiscard]] const char *what() const noexcept override;

private:
    mutable std::string what_;
};

} // namespace platform::core
