#pragma once

#include "runtimekit/CRTError.h"

#include <platform/core/Error.h>

#include <string>

namespace runtimekit {

// The error of the whole facade: every operation that fails in C throws it with the C error (its one case).
class CommonRunTimeError : public platform::core::Error {
public:
    explicit CommonRunTimeError(CRTError crtError) : crtError_(std::move(crtError)) {}

    [[nodiscard]] const CRTError &crtError() const { return crtError_; }

    // "<message> (<name>, <code>)".
    [[nodiscard]] std::string description() const override;

    // Throws the calling thread's last C error.
    [[noreturn]] static void throwLastError();

private:
    CRTError crtError_;
};

} // namespace runtimekit
