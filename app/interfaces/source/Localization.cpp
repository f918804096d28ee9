/*
 * Looks up translated text in the language folder named by a stored user default. The three
 * translation classes only add their own table name and pass key and default on to
 * LocalizationUtility, which reads the language code afresh for each lookup, so a changed setting
 * takes effect on the next call. Opened folders are shared through a process-wide cache guarded by
 * a mutex.
 */
#include "app/interfaces/K.h"
#include "app/interfaces/LocalizationUtility.h"
#include "app/interfaces/TranslationErrorMessages.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/interfaces/TranslationMessages.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

#include <iostream>
#include <map>
#include <mutex>

namespace app {

namespace {

using platform::foundation::Bundle;
using platform::foundation::UserDefaults;

// Language folders of the main bundle, opened once each.
std::shared_ptr<const Bundle> languageBundle(const std::string &code) {
    static std::mutex mutex;
    static std::map<std::pair<std::filesystem::path, std::string>, std::shared_ptr<const Bundle>> cache;
    std::shared_ptr<const Bundle> main = Bundle::main();
    // Held through both the search and the opening, so two threads asking for the same new
    // language cannot open it twice.
    std::lock_guard lock(mutex);
    // The resource directory is part of the key, so folders cached for one main bundle are not
    // returned for another that has a different directory.
    auto key = std::make_pair(main->resourceDirectory(), code);
    auto found = cache.find(key);
    if (found != cache.end()) {
        return found->second;
    }
    std::shared_ptr<const Bundle> bundle;
    if (auto folder = main->pathForResource(code, K::lproj)) {
        bundle = Bundle::atPath(*folder);
    }
    if (bundle) {
        cache.emplace(key, bundle); // a missing folder is looked for again next time
    }
    return bundle;
}

} // namespace

std::optional<std::string> LocalizationUtility::getSystemLanguageCode() {
    return UserDefaults::standard()->string(K::i18nLanguage);
}

bool LocalizationUtility::setSystemLanguageCode(std::string_view code) {
    auto defaults = UserDefaults::standard();
    defaults->setString(K::i18nLanguage, std::string(code));
    (void)defaults->synchronize();
    // The result tells whether a value can be read back after the write; what synchronize returns
    // plays no part in it.
    std::optional<std::string> stored = defaults->string(K::i18nLanguage);
    if (!stored) {
        return false;
    }
    std::cout << "Langauge changed successfully changed to " << *stored << std::endl;
    return true;
}

std::string
LocalizationUtility::localizedString(std::string_view table, std::string_view key, std::string_view defaultValue) {
    std::string code = getSystemLanguageCode().value_or(std::string(K::DefaultLocaleCode));
    std::shared_ptr<const Bundle> bundle = languageBundle(code);
    if (!bundle) {
        return std::string(defaultValue);
    }
    std::string candidate = bundle->localizedString(key, "", table);
    // An answer equal to the key counts as untranslated and gives way to the caller's default. A
    // translation spelled exactly like its key is treated the same way.
    return candidate == key ? std::string(defaultValue) : candidate;
}

std::string TranslationLabels::localizedString(std::string_view key, std::string_view defaultValue) {
    return LocalizationUtility::localizedString(tableName, key, defaultValue);
}

std::string TranslationMessages::localizedString(std::string_view key, std::string_view defaultValue) {
    return LocalizationUtility::localizedString(tableName, key, defaultValue);
}

std::string TranslationErrorMessages::localizedString(std::string_view key, std::string_view defaultValue) {
    return LocalizationUtility::localizedString(tableName, key, defaultValue);
}

} // namespace app
