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
        Data bytes;
        try {
            bytes = write<W>(input, rootNodeInfo, inputWritingClosure);
        } catch (...) {
            throw ClientError::serializationFailed(platform::core::describeFailure(std::current_exception()));
        }
        builder.withBody(ByteStream::data(std::move(bytes)));
    }

    const std::string id = "BodyMiddleware";
    const NodeInfo rootNodeInfo;
    const WritingClosure inputWritingClosure;
};

} // namespace clientruntime
