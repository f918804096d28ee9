#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

#include <memory>

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace platform::foundation {

namespace {

std::string utf8(const icu::UnicodeString &text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

Locale::Locale(std::string identifier) : identifier_(std::move(identifier)) {}

Locale Locale::current() {
    // ICU's default comes from the environment (LANG and friends) when the process started.
    icu::Locale locale = icu::Locale::getDefault();
    std::string name = locale.getName();
    auto at = name.find('@');
    return Locale(at == std::string::npos ? name : name.substr(0, at));
}

std::optional<std::string> Locale::languageCode() const {
    icu::Locale locale(identifier_.c_str());
    std::string language = locale.getLanguage();
    if (language.empty()) {
        return std::nullopt;
    }
    return language;
}

std::optional<std::string> Locale::regionCode() const {
    icu::Locale locale(identifier_.c_str());
    std::string region = locale.getCountry();
    if (region.empty()) {
        return std::nullopt;
    }
    return region;
}

std::string Locale::displayName(const Locale &displayLocale) const {
    icu::UnicodeString name;
    icu::Locale(identifier_.c_str()).getDisplayName(icu::Locale(displayLocale.identifier_.c_str()), name);
    return utf8(name);
}

std::optional<TimeZone> TimeZone::named(std::string_view identifier) {
    std::string id(identifier);
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    if (!zone || *zone == icu::TimeZone::getUnknown()) {
        return std::nullopt;
    }
    icu::UnicodeString canonical;
    zone->getID(canonical);
    return TimeZone(utf8(canonical));
}

TimeZone TimeZone::current() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    if (zone) {
        zone->getID(id);
    }
    std::string name = utf8(id);
    if (name.empty() || name == "Etc/Unknown") {
        name = "UTC";
    }
    return TimeZone(name);
}

std::chrono::seconds TimeZone::secondsFromGmt(std::chrono::system_clock::time_point date) const {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(identifier_)));
    if (!zone) {
        return std::chrono::seconds(0);
    }
    int32_t rawOffset = 0;
    int32_t dstOffset = 0;
    UErrorCode status = U_ZERO_ERROR;
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    zone->getOffset(static_cast<UDate>(millis), false, rawOffset, dstOffset, status);
    if (U_FAILURE(status)) {
        return std::chrono::seconds(0);
    }
    return std::chrono::seconds((rawOffset + dstOffset) / 1000);
}

} // namespace platform::foundation
