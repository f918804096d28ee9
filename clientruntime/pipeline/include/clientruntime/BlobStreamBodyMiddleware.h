#pragma once

#include "clientruntime/ByteStream.h"
#include "clientruntime/Context.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace clientruntime {

// The serialisation step whose body is the input's ByteStream itself; an absent member leaves the body as it was.
template <typename Input, typename Output> struct BlobStreamBodyMiddleware {
    using InputType = Input;
    using OutputType = Output;
    using RequestType = HTTPRequest;
    using KeyPath = std::function<std::optional<ByteStream>(const Input &)>;

    explicit BlobStreamBodyMiddleware(KeyPath keyPath) : keyPath(std::move(keyPath)) {}

    void apply(const Input &input, HTTPRequestBuilder &builder, Context &) const {
        if (std::optional<ByteStream> body = keyPath(input)) {
            builder.withBody(std::move(*body));
        }
    }

    const std::string id = "BlobStreamBodyMiddleware";
    const KeyPath keyPath;
};

} // namespace clientruntime
