#pragma once

#include "clientruntime/BodyMiddleware.h"
#include "clientruntime/ByteStream.h"
#include "clientruntime/Context.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/WrenfoldWriter.h"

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
        builder.withBody(ByteStream::data(serializedBody<W>(*payload, rootNodeInfo, inputWritingClosure)));
    }

    const std::string id = "PayloadBodyMiddleware";
    const NodeInfo rootNodeInfo;
    const WritingClosure inputWritingClosure;
    const KeyPath keyPath;
    const std::optional<std::string> defaultBody;
};

} // namespace clientruntime
