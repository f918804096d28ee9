#pragma once

#include "clientruntime/AttributeKey.h"
#include "clientruntime/Attributes.h"
#include "clientruntime/Context.h"
#include "clientruntime/ContextBuilder.h"
#include "clientruntime/Identity.h"

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace clientruntime {

// Whether a request is signed and sent, or presigned.
enum class FlowType { NORMAL, PRESIGN_REQUEST, PRESIGN_URL };

struct IdentityContextKeys {
    static inline const AttributeKey<FlowType> flowType{"FlowType"};
    // A nested bag: a std::shared_ptr<IdentityResolver> under each auth scheme id.
    static inline const AttributeKey<Attributes> identityResolvers{"IdentityResolvers"};
};

// "FlowType"; NORMAL when not stored.
[[nodiscard]] FlowType getFlowType(const Context &context);
ContextBuilder &withFlowType(ContextBuilder &builder, FlowType value);

// "IdentityResolvers"; none when no resolver was registered.
[[nodiscard]] std::optional<Attributes> getIdentityResolvers(const Context &context);
// Registers |value| for |schemeID| in the nested bag (replacing an earlier one for that id, keeping the others).
ContextBuilder &
withIdentityResolver(ContextBuilder &builder, std::shared_ptr<IdentityResolver> value, const std::string &schemeID);
// The same for each resolver and its scheme id, in order.
ContextBuilder &withIdentityResolvers(
    ContextBuilder &builder,
    std::initializer_list<std::pair<std::shared_ptr<IdentityResolver>, std::string_view>> values);
ContextBuilder &removeIdentityResolvers(ContextBuilder &builder);

} // namespace clientruntime
