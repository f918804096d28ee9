#pragma once

#include "clientruntime/ByteStream.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/Context.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/WrenfoldWriter.h"

#include "platform/core/CallbackGuard.h"

#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace clientruntime {

// The bytes |writingClosure| writes of |value| into a new root writer of |rootNodeInfo|; a failure of the closure or of
// the writer becomes ClientError::serializationFailed carrying its text.
template <WrenfoldWriter W, typename T, typename F>
[[nodiscard]] Data serializedBody(const T &value, const typename W::NodeInfo &rootNodeInfo, const F &writingClosure) {
    try {
        return write<W>(value, rootNodeInfo, writingClosure);
    } catch (...) {
        throw ClientError::serializationFailed(platform::core::describeFailure(std::current_exception()));
    }
}

// The serialisation step that writes the whole input with the wire format's writer |W| as the body. A failure of
// the closure or of the writer leaves the body as it was and fails with ClientError::serializationFailed carrying
// that failure's text.
template <typename Input, typename Output, WrenfoldWriter W> struct BodyMiddleware {
    using InputType = Input;
    using OutputType = Output;
    using RequestType = HTTPRequest;
    using NodeInfo = typename W::NodeInfo;
    using WritingClosure = std::function<void(const Input &, W &)>;

    BodyMiddleware(NodeInfo rootNodeInfo, WritingClosure inputWritingClosure)
        : rootNodeInfo(std::move(rootNodeInfo)), inputWritingClosure(std::move(inputWritingClosure)) {}

    void apply(const Input &input, HTTPRequestBuilder &builder, Context &) const {
        builder.withBody(ByteStream::data(serializedBody<W>(input, rootNodeInfo, inputWritingClosure)));
    }

    const std::string id = "BodyMiddleware";
    const NodeInfo rootNodeInfo;
    const WritingClosure inputWritingClosure;
};

} // namespace clientruntime
