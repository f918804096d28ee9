#pragma once

#include "services/LanguageEntity.h"

#include <memory>
#include <string_view>
#include <vector>

namespace services {

// The fixed table of user-interface languages. Any thread.
class ILanguageService {
public:
    virtual ~ILanguageService() = default;
    // Every language once, in no particular order.
    [[nodiscard]] virtual std::vector<std::shared_ptr<LanguageEntity>> getSupportedLanguages() const = 0;
    // By code, ignoring surrounding whitespace and case; nullptr when unknown.
    [[nodiscard]] virtual std::shared_ptr<LanguageEntity> getLanguageByCode(std::string_view code) const = 0;
    // By display name, ignoring surrounding whitespace and case; nullptr when unknown.
    [[nodiscard]] virtual std::shared_ptr<LanguageEntity> getLanguageByName(std::string_view name) const = 0;
};

} // namespace services
