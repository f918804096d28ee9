#pragma once

#include "common/JsonUtility.h"

#include "platform/foundation/Text.h"

#include <string>
#include <string_view>

namespace services {

// The text form of a record for logs: the JSON of a copy made with clone(), masked by |mask| first; the
// empty text when the JSON is not UTF-8; |failureText| when the copy or the encoding fails. Never throws
// and never changes |record|.
namespace detail {
// Set while a text form is being made on this thread. The JSON utility names a value it cannot encode by
// its description(), which would come back here and recurse without end.
inline thread_local bool describingRecord = false;
} // namespace detail

template <class T, class Mask>
[[nodiscard]] std::string recordDescription(const T &record, std::string_view failureText, Mask &&mask) {
    if (detail::describingRecord) {
        return std::string(failureText);
    }
    struct Scope {
        Scope() { detail::describingRecord = true; }
        ~Scope() { detail::describingRecord = false; }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
    } scope;
    try {
        T copy = record.clone();
        mask(copy);
        common::Data bytes = common::JsonUtility::shared()->serializeData(copy);
        std::string text(bytes.begin(), bytes.end());
        if (!platform::foundation::isValidUtf8(text)) {
            return {};
        }
        return text;
    } catch (...) {
        return std::string(failureText);
    }
}

template <class T> [[nodiscard]] std::string recordDescription(const T &record, std::string_view failureText) {
    return recordDescription(record, failureText, [](T &) {});
}

// |url| with everything after its first "?" replaced by "xxx" (the query can carry a session's token);
// a text without "?" is returned unchanged.
[[nodiscard]] std::string maskUrlQuery(std::string_view url);

// maskUrlQuery applied to a present text.
void maskUrlQueryIn(std::optional<std::string> &url);

} // namespace services
