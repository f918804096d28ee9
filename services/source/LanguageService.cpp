#include "services/LanguageService.h"

#include "platform/foundation/Text.h"
#include "platform/logging/LogManager.h"

namespace services {

LanguageService::LanguageService() : logger(platform::logging::getLogger()) {
    codeLanguageMap.emplace("en", std::make_shared<LanguageEntity>("en", "English"));
    codeLanguageMap.emplace("fr", std::make_shared<LanguageEntity>("fr", "French"));
}

std::vector<std::shared_ptr<LanguageEntity>> LanguageService::getSupportedLanguages() const {
    std::vector<std::shared_ptr<LanguageEntity>> out;
    out.reserve(codeLanguageMap.size());
    for (const auto &[code, entity] : codeLanguageMap) {
        out.push_back(entity);
    }
    return out;
}

std::shared_ptr<LanguageEntity> LanguageService::getLanguageByCode(std::string_view code) const {
    using namespace platform::foundation;
    auto found = codeLanguageMap.find(lowercased(trimmingWhitespaceAndNewlines(code)));
    return found == codeLanguageMap.end() ? nullptr : found->second;
}

std::shared_ptr<LanguageEntity> LanguageService::getLanguageByName(std::string_view name) const {
    using namespace platform::foundation;
    std::string wanted = lowercased(trimmingWhitespaceAndNewlines(name));
    for (const auto &[code, entity] : codeLanguageMap) {
        if (lowercased(entity->name()) == wanted) {
            return entity;
        }
    }
    return nullptr;
}

} // namespace services
