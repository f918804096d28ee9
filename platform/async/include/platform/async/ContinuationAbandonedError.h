#pragma once

#include "platform/core/Error.h"

#include <string>

namespace platform::async {

// Thrown into an awaiter whose every Continuation was destroyed without a resume, so that it does not hang.
class ContinuationAbandonedError : public platform::core::Error {
public:
    [[nodiscard]] std::string description() const override {
        return "a continuation was dropped without being resumed";
    }
};

} // namespace platform::async
