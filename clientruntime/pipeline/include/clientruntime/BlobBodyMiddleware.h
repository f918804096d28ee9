#pragma once

#include "clientruntime/ByteStream.h"
#include "clientruntime/Context.h"
#include "clientruntime/Data.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace clientruntime {

// The serialisation step whose body is the input's bytes: data holding them, or data without a buffer when the
// member is absent (replacing any earlier body either way). |keyPath| is any reader of the member: a function or a
// pointer to a data member.
template <typename Input, typename Output> struct BlobBodyMiddleware {
    using InputType = Input;
    using OutputType = Output;
    using RequestType = HTTPRequest;
    using KeyPath = std::function<std::optional<Data>(const Input &)>;

    explicit BlobBodyMiddleware(KeyPath keyPath) : keyPath(std::move(keyPath)) {}

    void apply(const Input &input, HTTPRequestBuilder &builder, Context &) const {
        builder.withBody(ByteStream::data(keyPath(input)));
    }

    const std::string id = "BlobBodyMiddleware";
    const KeyPath keyPath;
};

} // namespace clientruntime
