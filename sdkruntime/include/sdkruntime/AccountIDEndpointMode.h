/*
 * Ties the account-id endpoint mode to its text form and to an optional entry in an operation's
 * context. Parsing goes through rawValue, so the two directions cannot disagree on spelling. The
 * context and builder helpers share one key, so a mode set while building is found by the later
 * getter.
 */
#pragma once

#include "clientruntime/AttributeKey.h"
#include "clientruntime/Context.h"
#include "clientruntime/ContextBuilder.h"

#include <optional>
#include <string_view>

namespace sdkruntime {

// Whether endpoints use the account id: "preferred", "disabled" or "required".
enum class AccountIDEndpointMode { preferred, disabled, required };

[[nodiscard]] constexpr std::string_view rawValue(AccountIDEndpointMode mode) {
    switch (mode) {
        case AccountIDEndpointMode::preferred:
            return "preferred";
        case AccountIDEndpointMode::disabled:
            return "disabled";
        case AccountIDEndpointMode::required:
            return "required";
    }
    // Reached only by a value outside the enumerators, such as a cast integer; without a default
    // case, compilers can warn when a new enumerator is not handled.
    return "preferred";
}

// The mode of exactly this text; none otherwise.
[[nodiscard]] constexpr std::optional<AccountIDEndpointMode> accountIDEndpointModeFromRawValue(std::string_view text) {
    // A new enumerator must be added to this list too, or its text parses to none. The match is
    // case-sensitive: "required" gives required, "Required" gives none.
    for (AccountIDEndpointMode mode :
         {AccountIDEndpointMode::preferred, AccountIDEndpointMode::disabled, AccountIDEndpointMode::required}) {
        if (rawValue(mode) == text) {
            return mode;
        }
    }
    return std::nullopt;
}

// The operation context's entry "AccountIDEndpointMode"; writing none removes it.
inline const clientruntime::AttributeKey<AccountIDEndpointMode> accountIDEndpointModeKey{"AccountIDEndpointMode"};

[[nodiscard]] inline std::optional<AccountIDEndpointMode> accountIDEndpointMode(const clientruntime::Context &context) {
    return context.get(accountIDEndpointModeKey);
}
inline void setAccountIDEndpointMode(clientruntime::Context &context, std::optional<AccountIDEndpointMode> value) {
    context.set(accountIDEndpointModeKey, value);
}
inline clientruntime::ContextBuilder &
withAccountIDEndpointMode(clientruntime::ContextBuilder &builder, std::optional<AccountIDEndpointMode> value) {
    builder.attributes.set(accountIDEndpointModeKey, value);
    return builder;
}

} // namespace sdkruntime
