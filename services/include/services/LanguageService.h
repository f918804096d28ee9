#pragma once

#include "services/ILanguageService.h"

#include "platform/logging/Logger.h"

#include <map>
#include <string>

namespace services {

// English ("en") and French ("fr").
class LanguageService : public ILanguageService {
public:
    LanguageService();

    [[nodiscard]] std::vector<std::shared_ptr<LanguageEntity>> getSupportedLanguages() const override;
    [[nodiscard]] std::shared_ptr<LanguageEntity> getLanguageByCode(std::string_view code) const override;
    [[nodiscard]] std::shared_ptr<LanguageEntity> getLanguageByName(std::string_view name) const override;

private:
    platform::logging::Logger logger;
    std::map<std::string, std::shared_ptr<LanguageEntity>> codeLanguageMap; // keyed by lower-case code
};

} // namespace services
