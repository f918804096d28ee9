#pragma once

#include "clientruntime/Context.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/Headers.h"

#include "platform/di/TypeName.h"

#include <functional>
#include <string>
#include <utility>

namespace clientruntime {

// The serialisation step that appends the headers its provider makes of the input, unmerged: a header the request
// has already keeps its entry beside the new one.
template <typename Input, typename Output> struct HeaderMiddleware {
    using InputType = Input;
    using OutputType = Output;
    using RequestType = HTTPRequest;
    using HeaderProvider = std::function<Headers(const Input &)>;

    explicit HeaderMiddleware(HeaderProvider headerProvider) : headerProvider(std::move(headerProvider)) {}

    void apply(const Input &input, HTTPRequestBuilder &builder, Context &) const {
        builder.withHeaders(headerProvider(input));
    }

    const std::string id = platform::di::unqualifiedTypeName<Input>() + "HeadersMiddleware";
    const HeaderProvider headerProvider;
};

} // namespace clientruntime
