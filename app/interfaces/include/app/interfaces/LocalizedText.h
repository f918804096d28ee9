#pragma once

#include "app/interfaces/TranslationErrorMessages.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/interfaces/TranslationMessages.h"

#include <string>
#include <string_view>

// The string tables' text for a key, or the key itself where the language has none.
namespace app::localized {

inline std::string label(std::string_view key) {
    return TranslationLabels::localizedString(key, key);
}
inline std::string message(std::string_view key) {
    return TranslationMessages::localizedString(key, key);
}
inline std::string errorMessage(std::string_view key) {
    return TranslationErrorMessages::localizedString(key, key);
}

} // namespace app::localized
