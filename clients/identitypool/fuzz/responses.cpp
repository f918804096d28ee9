// A response through every operation's output reader and error dispatcher (the generated list of operations), and
// its body through the nested-record readers (one record and a list of them). The first byte is the length of the
// error-type header's value that follows (0: no header); the rest is the body. Any failure must be a typed error,
// and a dispatcher that returns always returns an error.
#include "clients/identitypool/Errors.h"
#include "clients/identitypool/Operations.h"
#include "clients/identitypool/Structures.h"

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

namespace types = clients::identitypool::OstrelIdentityClientTypes;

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

template <typename T> void readRecord(const clientruntime::json::Reader &node) {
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

// Every reader awaits and parses the body itself; the outputs' texts are built as well, redacting or not.
template <typename Op> void readThrough(const std::uint8_t *data, std::size_t size) {
    try {
        (void)describe(platform::async::syncWait(Op::httpOutput(responseOf(data, size, 200))));
    } catch (const platform::core::Error &) {
    }
}

template <typename Op> void dispatchThrough(const std::uint8_t *data, std::size_t size) {
    try {
        if (!platform::async::syncWait(Op::httpError(responseOf(data, size, 400)))) {
            __builtin_trap();
        }
    } catch (const platform::core::Error &) {
    }
}

template <typename... Op> void throughEveryOperation(std::tuple<Op...> *, const std::uint8_t *data, std::size_t size) {
    (readThrough<Op>(data, size), ...);
    (dispatchThrough<Op>(data, size), ...);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    throughEveryOperation(static_cast<clients::identitypool::OstrelIdentityOperations *>(nullptr), data, size);
    if (const std::shared_ptr<clientruntime::json::Reader> root = parsedBody(data, size)) {
        readRecord<types::Credentials>(*root);
        readRecord<types::IdentityPoolShortDescription>(*root);
        readRecord<types::OstrelIdentityProvider>(*root);
        readRecord<types::IdentityDescription>(*root);
        readRecord<types::UnprocessedIdentityId>(*root);
        readRecord<types::RoleMapping>(*root);
        readRecord<types::RulesConfigurationType>(*root);
        readRecord<types::MappingRule>(*root);
    }
    return 0;
}
