// A response through the InitiateAuth reader and error dispatcher. The first byte is the length of the error-type
// header's value that follows (0: no header); the rest is the body. Any failure must be a typed error.
#include "clients/userpool/Errors.h"
#include "clients/userpool/Structures.h"

#include "clientruntime/ByteStream.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Headers.h"

#include "platform/async/SyncWait.h"
#include "platform/core/Error.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using clients::userpool::InitiateAuthOutput;
    try {
        const InitiateAuthOutput output =
            platform::async::syncWait(InitiateAuthOutput::httpOutput(responseOf(data, size, 200)));
        if (output.authenticationResult) {
            (void)output.authenticationResult->debugDescription();
        }
    } catch (const platform::core::Error &) {
    }
    try {
        const std::exception_ptr error =
            platform::async::syncWait(InitiateAuthOutput::httpError(responseOf(data, size, 400)));
        if (!error) {
            __builtin_trap();
        }
    } catch (const platform::core::Error &) {
    }
    return 0;
}
