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
#include <optional>
#include <string>
#include <utility>

namespace clientruntime {

// The serialisation step that writes one member of the input, its payload, with the wire format's writer |W| as
// the body. Without the payload the body is |defaultBody|'s bytes when there is one, else left as it was, and the
// closure is not called. A failure of the closure or of the writer leaves the body as it was and fails with
// ClientError::serializationFailed carrying that failure's text.
template <typename Input, typename Output, typename Payload, WrenfoldWriter W> struct PayloadBodyMiddleware {
    using InputType = Input;
    using OutputType = Output;
    using RequestType = HTTPRequest;
    using NodeInfo = typename W::NodeInfo;
    using WritingClosure = std::function<void(const Payload &, W &)>;
    using KeyPath = std::function<std::optional<Payload>(const Input &)>;

    PayloadBodyMiddleware(
        NodeInfo rootNodeInfo,
        WritingClosure inputWritingClosure,
        KeyPath keyPath,
        std::optional<std::string> defaultBody)
        : rootNodeInfo(std::move(rootNodeInfo)), inputWritingClosure(std::move(inputWritingClosure)),
          keyPath(std::move(keyPath)), defaultBody(std::move(defaultBody)) {}

    void apply(const Input &input, HTTPRequestBuilder &builder, Context &) const {
        const std::optional<Payload> payload = keyPath(input);
        if (!payload) {
            if (defaultBody) {
                builder.withBody(ByteStream::data(Data(defaultBody->begin(), defaultBody->end())));
            }
            return;
        }
        Data bytes;
        try {
            bytes = write<W>(*payload, rootNodeInfo, inputWritingClosure);
        } catch (...) {
            throw ClientError::serializationFailed(platform::core::describeFailure(std::current_exception()));
        }
        builder.withBody(ByteStream::data(std::move(bytes)));
    }

    const std::string id = "PayloadBodyMiddleware";
    const NodeInfo rootNodeInfo;
    const WritingClosure inputWritingClosure;
    const KeyPath keyPath;
    const std::optional<std::string> defaultBody;
};

} // namespace clientruntime
