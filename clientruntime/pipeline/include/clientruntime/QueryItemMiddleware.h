#pragma once

#include "clientruntime/Context.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/URIQueryItem.h"

#include "platform/di/TypeName.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace clientruntime {

// The serialisation step that adds the query items its provider makes of the input, in their order, duplicates and
// items without a value as they come. A failure of the provider passes through, and the builder is left as it was.
template <typename Input, typename Output> struct QueryItemMiddleware {
    using InputType = Input;
    using OutputType = Output;
    using RequestType = HTTPRequest;
    using QueryItemProvider = std::function<std::vector<URIQueryItem>(const Input &)>;

    explicit QueryItemMiddleware(QueryItemProvider queryItemProvider)
        : queryItemProvider(std::move(queryItemProvider)) {}

    void apply(const Input &input, HTTPRequestBuilder &builder, Context &) const {
        for (URIQueryItem &item : queryItemProvider(input)) {
            builder.withQueryItem(std::move(item));
        }
    }

    const std::string id = platform::di::unqualifiedTypeName<Input>() + "QueryItemMiddleware";
    const QueryItemProvider queryItemProvider;
};

} // namespace clientruntime
