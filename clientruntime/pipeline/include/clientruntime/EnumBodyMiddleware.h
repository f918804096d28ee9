#pragma once

#include "clientruntime/ByteStream.h"
#include "clientruntime/Context.h"
#include "clientruntime/Data.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/RawValueEnumeration.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace clientruntime {

// The serialisation step whose body is the raw text of the input's enumeration value; an absent member gives an
// empty body of zero bytes.
template <typename Input, typename Output, StringRawValueEnumeration Enumeration> struct EnumBodyMiddleware {
    using InputType = Input;
    using OutputType = Output;
    using RequestType = HTTPRequest;
    using KeyPath = std::function<std::optional<Enumeration>(const Input &)>;

    explicit EnumBodyMiddleware(KeyPath keyPath) : keyPath(std::move(keyPath)) {}

    void apply(const Input &input, HTTPRequestBuilder &builder, Context &) const {
        const std::optional<Enumeration> value = keyPath(input);
        const std::string_view text = value ? std::string_view(value->rawValue()) : std::string_view();
        builder.withBody(ByteStream::data(Data(text.begin(), text.end())));
    }

    const std::string id = "EnumBodyMiddleware";
    const KeyPath keyPath;
};

} // namespace clientruntime
