/*
 * Turns two kinds of error into display text: navigation errors place their payload in fixed
 * English wording or return it bare, while application errors look their key up in the error
 * translation table.
 */
#include "app/interfaces/ApplicationError.h"
#include "app/interfaces/NavigationError.h"

namespace app {

std::string NavigationError::description() const {
    switch (case_) {
        case Case::invalidRoute:
            return "Navigation route " + payload_ + " is invalid";
        case Case::notRegisteredRoute:
            return "No registered navigation route found for: " + payload_;
        case Case::nullReference:
            return payload_;
    }
    return payload_;
}

std::string ApplicationError::description() const {
    std::string raw(key_.rawValue());
    // The raw key doubles as the default, so a key without a translation is shown itself instead
    // of leaving the text empty.
    std::string text = TranslationErrorMessages::localizedString(raw, raw);
    if (case_ == Case::validation) {
        text += "\n" + detail_;
    }
    return text;
}

} // namespace app
