// A response through every operation's output reader and error dispatcher, and its body through every shared-type
// reader (as one value and as a list of them) and the text-element reader. The first byte is the length of the
// error-type header's value that follows (0: no header); the rest is the body. Any failure must be a typed error,
// and a dispatcher always gives an error.
#include "clients/sync/Errors.h"
#include "clients/sync/Operations.h"
#include "clients/sync/Structures.h"

#include "clients/common/JSONValues.h"

#include "clientruntime/ByteStream.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Headers.h"
#include "clientruntime/json/Reader.h"

#include "platform/async/SyncWait.h"
#include "platform/core/Error.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <tuple>

namespace {

std::shared_ptr<clientruntime::HTTPResponse> responseOf(const std::uint8_t *data, std::size_t size, int status) {
    clientruntime::Headers headers;
    std::size_t offset = 0;
    if (size > 0) {
        const std::size_t length = data[0] < size - 1 ? data[0] : size - 1;
        offset = 1 + length;
        if (length > 0) {
            headers.add("X-Kexon-Errortype", std::string(reinterpret_cast<const char *>(data + 1), length));
        }
    }
    return std::make_shared<clientruntime::HTTPResponse>(
        headers,
        static_cast<clientruntime::HTTPStatusCode>(status),
        clientruntime::ByteStream::data(clientruntime::Data(data + offset, data + size)));
}

namespace types = clients::sync::OstrelSyncClientTypes;

template <typename T> void readValue(const clientruntime::json::Reader &node) {
    try {
        (void)types::describe(T::read(node));
    } catch (const platform::core::Error &) {
    }
    try {
        (void)clients::common::readList(node, &T::read);
    } catch (const platform::core::Error &) {
    }
}

std::shared_ptr<clientruntime::json::Reader> parsedBody(const std::uint8_t *data, std::size_t size) {
    const std::size_t offset = size > 0 ? 1 + (data[0] < size - 1 ? data[0] : size - 1) : 0;
    try {
        return clientruntime::json::Reader::from(clientruntime::Data(data + offset, data + size));
    } catch (const platform::core::Error &) {
        return nullptr;
    }
}

template <typename Op> void readThrough(const std::uint8_t *data, std::size_t size, int status) {
    try {
        (void)describe(platform::async::syncWait(Op::httpOutput(responseOf(data, size, status))));
    } catch (const platform::core::Error &) {
    }
}

template <typename Op> void dispatchThrough(const std::uint8_t *data, std::size_t size, int status) {
    try {
        if (!platform::async::syncWait(Op::httpError(responseOf(data, size, status)))) {
            __builtin_trap();
        }
    } catch (const platform::core::Error &) {
    }
}

template <typename... Op> void throughEveryOperation(std::tuple<Op...> *, const std::uint8_t *data, std::size_t size) {
    (readThrough<Op>(data, size, 200), ...);
    (dispatchThrough<Op>(data, size, 400), ...);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    throughEveryOperation(static_cast<clients::sync::OstrelSyncOperations *>(nullptr), data, size);
    if (const std::shared_ptr<clientruntime::json::Reader> root = parsedBody(data, size)) {
        readValue<types::Dataset>(*root);
        readValue<types::IdentityPoolUsage>(*root);
        readValue<types::IdentityUsage>(*root);
        readValue<types::Record>(*root);
        readValue<types::OstrelStreams>(*root);
        readValue<types::PushSync>(*root);
        try {
            (void)clients::common::readList(*root, clients::common::readRequiredString);
        } catch (const platform::core::Error &) {
        }
    }
    return 0;
}
