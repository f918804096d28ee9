#pragma once

#include "app/interfaces/TranslationErrorMessages.h"

#include "platform/foundation/Error.h"

#include <optional>
#include <string>

namespace app {

// A failure shown to the user through the error page; its text comes from the error-message table.
class ApplicationError : public platform::foundation::Error {
public:
    enum class Case { error, validation };

    [[nodiscard]] static ApplicationError error(TranslationErrorMessages key) {
        return ApplicationError(Case::error, key, {});
    }
    [[nodiscard]] static ApplicationError validation(TranslationErrorMessages key, std::string detail) {
        return ApplicationError(Case::validation, key, std::move(detail));
    }

    [[nodiscard]] Case errorCase() const { return case_; }
    [[nodiscard]] TranslationErrorMessages key() const { return key_; }
    [[nodiscard]] const std::string &detail() const { return detail_; }
    // The key's text in the current language (the key itself when untranslated); for validation
    // followed by a line break and the detail.
    [[nodiscard]] std::optional<std::string> errorDescription() const { return description(); }
    [[nodiscard]] std::string description() const override;

private:
    ApplicationError(Case c, TranslationErrorMessages key, std::string detail)
        : case_(c), key_(key), detail_(std::move(detail)) {}
    Case case_;
    TranslationErrorMessages key_;
    std::string detail_;
};

} // namespace app
