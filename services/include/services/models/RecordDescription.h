#pragma once

#include "platform/foundation/Clonable.h"
#include "platform/foundation/JsonUtility.h"
#include "platform/foundation/ValueDescription.h"

#include "platform/core/TypeName.h"
#include "platform/foundation/Text.h"

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

namespace services {

// The text form of a record for logs, one default for every record:
//
//   struct StackModel : DescribedRecord<StackModel> { ... fields() ... };  // gains description()
//
// It is the JSON of a copy made with clone(), on which the record's own `void maskSecrets()` has run
// first where the record has one; the empty text when that JSON is not UTF-8. When the copy or its
// encoding fails it is "<Name.description.failed!>" with the record's type name, unless the record
// names another text with `static constexpr std::string_view descriptionFailureText = "...";`.
// Never throws and never changes the record.
namespace detail {
// Set while a text form is being made on this thread. The JSON utility names a value it cannot encode by
// its description(), which would come back here and recurse without end.
inline thread_local bool describingRecord = false;

// "<Name.description.failed!>" for a type named "...::Name".
[[nodiscard]] std::string descriptionFailureText(std::string_view typeName);
} // namespace detail

template <class T> [[nodiscard]] std::string descriptionFailureText() {
    if constexpr (requires {
                      { T::descriptionFailureText } -> std::convertible_to<std::string_view>;
                  }) {
        return std::string(T::descriptionFailureText);
    } else {
        return detail::descriptionFailureText(platform::core::demangledTypeName(typeid(T)));
    }
}

template <class T> [[nodiscard]] std::string recordDescription(const T &record) {
    if (detail::describingRecord) {
        return descriptionFailureText<T>();
    }
    struct Scope {
        Scope() { detail::describingRecord = true; }
        ~Scope() { detail::describingRecord = false; }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
    } scope;
    try {
        T copy = record.clone();
        if constexpr (requires { copy.maskSecrets(); }) {
            copy.maskSecrets();
        }
        platform::foundation::Data bytes = platform::foundation::JsonUtility::shared()->serializeData(copy);
        std::string text(bytes.begin(), bytes.end());
        if (!platform::foundation::isValidUtf8(text)) {
            return {};
        }
        return text;
    } catch (...) {
        return descriptionFailureText<T>();
    }
}

// A record that copies itself deeply (platform::foundation::Clonable) and has the default text form as description().
template <class Derived> struct DescribedRecord : platform::foundation::Clonable<Derived> {
    [[nodiscard]] std::string description() const { return recordDescription(static_cast<const Derived &>(*this)); }

    bool operator==(const DescribedRecord &) const = default;
};

// platform::foundation::maskedUrl applied to a present text.
void maskUrlIn(std::optional<std::string> &url);

} // namespace services
