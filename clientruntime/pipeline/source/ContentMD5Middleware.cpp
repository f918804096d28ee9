/*
 * Adds a Content-MD5 header with the base64 digest of the request body, unless the request already
 * carries a flexible checksum header or a Content-MD5. In-memory bodies are hashed directly;
 * streams are read in chunks by streamDigest, which then seeks back so that the body can still be
 * sent. A stream that cannot be hashed costs only the header: the failure is logged and not
 * thrown.
 */
#include "clientruntime/ContentMD5Middleware.h"

#include "clientruntime/ByteStream.h"
#include "clientruntime/ByteStreamError.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/LogAgent.h"
#include "clientruntime/Stream.h"

#include "platform/core/CallbackGuard.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Text.h"

#include "runtimekit/Hash.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

namespace clientruntime {

namespace {

constexpr std::string_view kFile = "ClientRuntime/ContentMD5Middleware";
constexpr std::string_view kFunction = "addHeaders(builder:attributes:)";
constexpr std::size_t kChunkSize = 65'536;

// The 16 bytes of an MD5 digest become 24 characters, padding included.
std::string base64Digest(const std::vector<std::uint8_t> &digest) {
    return platform::foundation::base64Encoded(
        std::string_view(reinterpret_cast<const char *>(digest.data()), digest.size()));
}

// The digest of |stream| from its position to its end; the stream is moved back to that position, also when a
// read fails. A stream that cannot seek back is not read.
platform::async::Task<std::string> streamDigest(std::shared_ptr<Stream> stream) {
    if (!stream->isSeekable()) {
        throw ByteStreamError::streamNotSeeakble();
    }
    // Hashing begins where the stream stands, not at its start, so a part that was read earlier
    // stays out of the digest.
    const std::int64_t start = stream->position();
    std::exception_ptr failure;
    std::string digest;
    try {
        runtimekit::Hash md5(runtimekit::HashAlgorithm::MD5);
        while (true) {
            platform::async::Task<std::optional<Data>> reading = stream->readAsync(kChunkSize);
            const std::optional<Data> chunk = co_await std::move(reading);
            // An absent chunk and an empty one both mark the end of the stream.
            if (!chunk || chunk->empty()) {
                break;
            }
            md5.update(*chunk);
        }
        digest = base64Digest(md5.finalize());
    } catch (...) {
        // Kept instead of rethrown at once, because the stream has to be moved back first.
        failure = std::current_exception();
    }
    try {
        stream->seek(start);
    } catch (...) {
        // A read failure came first and is the one reported. A failed seek counts only when
        // hashing succeeded, and then the digest is given up, because the body is no longer where
        // it was.
        if (!failure) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return digest;
}

} // namespace

platform::async::Task<void>
addContentMD5(std::shared_ptr<HTTPRequestBuilder> builder, std::shared_ptr<Context> attributes) {
    const std::shared_ptr<LogAgent> logger = attributes->getLogger();
    if (!logger) {
        // A logger is a precondition here, even for requests that end up unchanged.
        throw ClientError::unknownError("No logger found!");
    }
    const std::vector<Header> headers = builder->headers().headers();
    const bool flexible = std::any_of(headers.begin(), headers.end(), [](const Header &header) {
        // Names are lowercased before the comparison, so X-Kexo-Checksum-Foo counts as well.
        return platform::foundation::lowercased(header.name).starts_with("x-kexo-checksum-");
    });
    if (flexible) {
        logger->debug("Flexible checksum configured. Skipping MD5 checksum calculation.", kFile, kFunction, __LINE__);
        co_return;
    }
    if (builder->headers().exists("Content-MD5")) {
        logger->debug(
            "MD5 checksum hash provided in the input. Skipping MD5 checksum calculation.", kFile, kFunction, __LINE__);
        co_return;
    }
    const ByteStream body = builder->body();
    switch (body.kind()) {
        case ByteStream::Case::data:
            // With no bytes pointer the request gets no header and nothing is logged.
            if (const Data *bytes = body.data()) {
                builder->updateHeader("Content-MD5", base64Digest(runtimekit::computeMD5(*bytes)));
            }
            break;
        case ByteStream::Case::stream: {
            std::optional<std::string> digest;
            std::exception_ptr failure;
            try {
                platform::async::Task<std::string> hashing = streamDigest(body.stream());
                digest = co_await std::move(hashing);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                logger->error(
                    [&] {
                        return "Could not compute Content-MD5 of stream due to error " +
                               platform::core::describeFailure(failure);
                    },
                    kFile,
                    kFunction,
                    __LINE__);
            } else {
                // Reached only when streamDigest finished without a failure, so digest holds a
                // value.
                builder->updateHeader("Content-MD5", std::move(*digest));
            }
            break;
        }
        case ByteStream::Case::noStream:
            // A body without a stream gets no header, just this log entry.
            logger->error("Unhandled case for Content-MD5", kFile, kFunction, __LINE__);
            break;
    }
}

} // namespace clientruntime
