/*
 * Turns a C error code into a value with its name and message, and words that value for the
 * exception that carries it.
 */
#include "runtimekit/CRTError.h"

#include "runtimekit/CommonRunTimeError.h"

#include <tazu/common/error.h>

namespace runtimekit {

CRTError::CRTError(std::int32_t code, std::optional<std::string_view> context, Normalised)
    : code(code), message(tazu_error_str(code)), name(tazu_error_name(code)) {
    if (context) {
        // Keeps the context a sentence of its own: "Bad input" with "No host" becomes "Bad input.
        // No host".
        if (!message.ends_with('.')) {
            message += '.';
        }
        message += ' ';
        message += *context;
    }
}

CRTError CRTError::makeFromLastError() {
    return CRTError(tazu_last_error());
}

std::string CommonRunTimeError::description() const {
    return crtError_.message + " (" + crtError_.name + ", " + std::to_string(crtError_.code) + ")";
}

void CommonRunTimeError::throwLastError() {
    throw CommonRunTimeError(CRTError::makeFromLastError());
}

} // namespace runtimekit
