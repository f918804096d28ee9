#pragma once

#include "clientruntime/ByteStream.h"
#include "clientruntime/Context.h"
#include "clientruntime/Data.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"

#include "platform/di/TypeName.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace clientruntime {

// The serialisation step whose body is the input's text as UTF-8 bytes; an absent member gives an empty body of
// zero bytes (present, not absent).
template <typename Input, typename Output> struct StringBodyMiddleware {
    using InputType = Input;
    using OutputType = Output;
    using RequestType = HTTPRequest;
    using KeyPath = std::function<std::optional<std::string>(const Input &)>;

    explicit StringBodyMiddleware(KeyPath keyPath) : keyPath(std::move(keyPath)) {}

    void apply(const Input &input, HTTPRequestBuilder &builder, Context &) const {
        const std::string text = keyPath(input).value_or(std::string());
        builder.withBody(ByteStream::data(Data(text.begin(), text.end())));
    }

    const std::string id = platform::di::unqualifiedTypeName<Input>() + "StringBodyMiddleware";
    const KeyPath keyPath;
};

} // namespace clientruntime
