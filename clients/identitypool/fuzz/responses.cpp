// A response through one operation's output reader and error dispatcher (the generated list of operations), and its
// body through one nested-record reader (one record and a list of them). The first byte picks the operation, the
// second the reader; the third is the length of the error-type header's value that follows (0: no header); the rest
// is the body. Any failure must be a typed error, and a dispatcher that returns always returns an error.
// One of each a run: every reader on every input lit so many coverage counters that libFuzzer's bookkeeping of them,
// not the readers, took the time.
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

#include <array>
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

using Reader = clientruntime::json::Reader;

template <typename T> void readRecord(const Reader &node) {
    try {
        (void)types::describe(T::read(node));
    } catch (const platform::core::Error &) {
    }
    try {
        (void)clients::common::readList(node, &T::read);
    } catch (const platform::core::Error &) {
    }
}

std::shared_ptr<Reader> parsedBody(const std::uint8_t *data, std::size_t size) {
    const std::size_t offset = size > 0 ? 1 + (data[0] < size - 1 ? data[0] : size - 1) : 0;
    try {
        return Reader::from(clientruntime::Data(data + offset, data + size));
    } catch (const platform::core::Error &) {
        return nullptr;
    }
}

constexpr std::array<void (*)(const Reader &), 8> kReaders = {
    &readRecord<types::Credentials>,
    &readRecord<types::IdentityPoolShortDescription>,
    &readRecord<types::OstrelIdentityProvider>,
    &readRecord<types::IdentityDescription>,
    &readRecord<types::UnprocessedIdentityId>,
    &readRecord<types::RoleMapping>,
    &readRecord<types::RulesConfigurationType>,
    &readRecord<types::MappingRule>,
};

// The operation's output read from a success response and described, and its error from a failure response: a
// dispatcher that returns must return an error.
template <typename Op> void throughOperation(const std::uint8_t *data, std::size_t size) {
    try {
        (void)describe(platform::async::syncWait(Op::httpOutput(responseOf(data, size, 200))));
    } catch (const platform::core::Error &) {
    }
    try {
        if (!platform::async::syncWait(Op::httpError(responseOf(data, size, 400)))) {
            __builtin_trap();
        }
    } catch (const platform::core::Error &) {
    }
}

template <typename... Op> constexpr auto operationsOf(std::tuple<Op...> *) {
    return std::array<void (*)(const std::uint8_t *, std::size_t), sizeof...(Op)>{&throughOperation<Op>...};
}

constexpr auto kOperations = operationsOf(static_cast<clients::identitypool::OstrelIdentityOperations *>(nullptr));

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    kOperations[data[0] % kOperations.size()](data + 2, size - 2);
    if (const std::shared_ptr<Reader> root = parsedBody(data + 2, size - 2)) {
        kReaders[data[1] % kReaders.size()](*root);
    }
    return 0;
}
