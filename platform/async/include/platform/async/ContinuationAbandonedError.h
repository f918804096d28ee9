#pragma once

#include <stdexcept>

namespace platform::async {

// Thrown into an awaiter whose every Continuation was destroyed without a resume, so that it does not hang.
class ContinuationAbandonedError : public std::runtime_error {
public:
    ContinuationAbandonedError() : std::runtime_error("a continuation was dropped without being resumed") {}
    [[nodiscard]] const char *description() const noexcept { return what(); }
};

} // namespace platform::async
