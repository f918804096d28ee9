// The flexible checksums of requests and responses.
#include "sdkruntime/FlexibleChecksumsRequestMiddleware.h"
#include "sdkruntime/FlexibleChecksumsResponseMiddleware.h"

#include "clientruntime/AuthContextKeys.h"
#include "clientruntime/BufferedStream.h"
#include "clientruntime/Checksum.h"
#include "clientruntime/ChecksumAlgorithm.h"
#include "clientruntime/ChecksumContextKeys.h"
#include "clientruntime/ChecksumMismatchException.h"
#include "clientruntime/ChecksumValidatingBody.h"
#include "clientruntime/ChunkedRequestBuilder.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/IdentityContextKeys.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace sdkruntime {

namespace {

using clientruntime::ChecksumAlgorithm;

// Followed by an algorithm's name it makes a header name: "crc32" gives "x-kexo-checksum-crc32".
// It must stay in lower case, because it is compared with lower-cased header names.
constexpr const char *kChecksumHeaderPrefix = "x-kexo-checksum-";
// This and the names below are only labels for log messages; no decision depends on them.
constexpr const char *kRequestSource = "TazuClientRuntime/FlexibleChecksumsRequestMiddleware";
constexpr const char *kResponseSource = "TazuClientRuntime/FlexibleChecksumsResponseMiddleware";
constexpr const char *kAddHeaders = "addHeaders(builder:attributes:)";
constexpr const char *kCalculate = "calculateAndAddChecksumHeader(data:)";
constexpr const char *kValidate = "validateChecksum(response:logger:attributes:)";

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char may hold.
std::string lowerCased(std::string text) {
    std::transform(
        text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A text shorter than the prefix compares unequal, so it gives false and does not throw.
bool startsWith(const std::string &text, const std::string &prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Encodes the digest itself in base64. Requests send this form and responses are compared against
// it, so both directions depend on it.
std::string base64Checksum(ChecksumAlgorithm algorithm, const clientruntime::Data &data) {
    std::shared_ptr<clientruntime::Checksum> checksum = algorithm.createChecksum();
    checksum->update(std::span<const std::uint8_t>(data.data(), data.size()));
    return checksum->digest().toBase64String();
}

// A null |data| means that there is no body, and no header is added. Data that is present but
// empty still gets a checksum.
void calculateAndAddChecksumHeader(
    clientruntime::HTTPRequestBuilder &builder,
    const clientruntime::Data *data,
    ChecksumAlgorithm algorithm,
    const std::string &headerName,
    const clientruntime::LogAgent &logger) {
    if (data == nullptr) {
        logger.debug(
            "Request body is empty. Skipping request checksum calculation...", kRequestSource, kCalculate, __LINE__);
        return;
    }
    if (!builder.headers().exists(headerName)) {
        logger.debug("Calculating request checksum", kRequestSource, kCalculate, __LINE__);
    }
    builder.updateHeader(headerName, base64Checksum(algorithm, *data));
}

// A value that ends in "-" and a part count from 1 to 10000: the checksum of a multipart object.
bool isPartCountChecksum(const std::string &value) {
    // Compiled once and reused. "abc=-12" matches, while "abc=-0" and "abc=-10001" do not.
    // Standard base64 has no "-", so an ordinary checksum cannot match by accident.
    static const std::regex partCount("-([1-9][0-9]{0,3}|10000)$");
    return std::regex_search(value, partCount);
}

} // namespace

// Decides whether the request gets a checksum, by which algorithm, and whether it goes into a
// header or a trailer. The early returns come before the algorithm is recorded, so a skipped
// request leaves no algorithm in |attributes|. |builder| and |attributes| are held by reference
// across a suspension and must outlive the task.
platform::async::Task<void> addFlexibleChecksumHeaders(
    clientruntime::HTTPRequestBuilder &builder,
    clientruntime::Context &attributes,
    bool requestChecksumRequired,
    const std::optional<std::string> &checksumAlgorithm,
    const std::optional<std::string> &checksumAlgoHeaderName) {
    // A logger is required even for a request that would end up without a checksum.
    const std::shared_ptr<clientruntime::LogAgent> logger = attributes.getLogger();
    if (!logger) {
        throw clientruntime::ClientError::unknownError("No logger found!");
    }
    const clientruntime::ByteStream body = builder.body();
    const std::shared_ptr<clientruntime::Stream> stream = body.stream();
    bool chunked = false;
    if (stream) {
        // Done before the later exits, so a chunked stream has its flag and headers set even when
        // the request is presigned or its checksum is skipped.
        chunked = stream->isEligibleForChunkedStreaming();
        clientruntime::setIsChunkedEligibleStream(attributes, chunked);
        if (chunked) {
            clientruntime::setTazuChunkedHeaders(builder);
        }
    } else if (body.kind() == clientruntime::ByteStream::Case::noStream) {
        logger->debug(
            "Request body is empty. Skipping request checksum calculation...", kRequestSource, kAddHeaders, __LINE__);
        co_return;
    }
    // A request being turned into a presigned URL gets no checksum from here.
    if (clientruntime::getFlowType(attributes) == clientruntime::FlowType::PRESIGN_URL) {
        co_return;
    }
    // The header that names the algorithm may itself begin with the checksum prefix, so it is
    // exempt from the search below; otherwise it would be taken for a checksum given by the user.
    // Without such a header name, every prefixed header counts as one.
    const std::optional<std::string> algorithmHeader =
        checksumAlgoHeaderName ? std::optional<std::string>(lowerCased(*checksumAlgoHeaderName)) : std::nullopt;
    for (const clientruntime::Header &header : builder.headers().headers()) {
        const std::string name = lowerCased(header.name);
        if (startsWith(name, kChecksumHeaderPrefix) && name != algorithmHeader) {
            logger->debug(
                "Checksum header already provided by the user. Skipping calculation.",
                kRequestSource,
                kAddHeaders,
                __LINE__);
            co_return;
        }
    }
    // A named algorithm is used, and an unsupported name throws instead of falling back. With none
    // named, the checksum is skipped only if the operation does not require it and the
    // configuration says whenRequired; otherwise CRC32 is used. So a required checksum under
    // whenRequired still gets CRC32.
    std::optional<ChecksumAlgorithm> algorithm;
    if (checksumAlgorithm) {
        algorithm = ChecksumAlgorithm::from(*checksumAlgorithm);
        if (!algorithm) {
            throw clientruntime::ClientError::invalidValue(
                "Error: Checksum algorithm " + *checksumAlgorithm + " is not supported!");
        }
    } else if (
        !requestChecksumRequired && clientruntime::requestChecksumCalculation(attributes) ==
                                        clientruntime::TazuChecksumCalculationMode::whenRequired) {
        logger->debug("Checksum not required for the operation.", kRequestSource, kAddHeaders, __LINE__);
        logger->debug(
            "Client config `requestChecksumCalculation` set to `.whenRequired`", kRequestSource, kAddHeaders, __LINE__);
        logger->debug(
            "No checksum algorithm chosen by the user. Skipping checksum calculation...",
            kRequestSource,
            kAddHeaders,
            __LINE__);
        co_return;
    } else {
        algorithm = ChecksumAlgorithm(ChecksumAlgorithm::Case::crc32);
        logger->debug(
            "No algorithm chosen by user. Defaulting to CRC32 checksum algorithm.",
            kRequestSource,
            kAddHeaders,
            __LINE__);
        // The default is also announced in the algorithm header. When the caller named an
        // algorithm, that header is left alone here.
        if (checksumAlgoHeaderName) {
            builder.updateHeader(*checksumAlgoHeaderName, "crc32");
        }
    }
    // Recorded for later stages, which matters for a chunked body: no value is computed for it in
    // this function.
    clientruntime::setChecksum(attributes, *algorithm);
    const std::string headerName = kChecksumHeaderPrefix + algorithm->toString();
    logger->debug(
        [&] { return "Resolved checksum header name: " + headerName; }, kRequestSource, kAddHeaders, __LINE__);

    switch (body.kind()) {
        case clientruntime::ByteStream::Case::data:
            calculateAndAddChecksumHeader(builder, body.data(), *algorithm, headerName, *logger);
            break;
        case clientruntime::ByteStream::Case::stream:
            if (chunked) {
                // The checksum of a chunked body follows the body, so only the name of the
                // trailing header is announced in advance.
                builder.updateHeader("x-kexo-trailer", headerName);
            } else if (stream->isSeekable()) {
                // The position is saved and restored because reading leaves the stream at its end,
                // where nothing would be left to send.
                const std::int64_t position = stream->position();
                stream->seek(0);
                const std::optional<clientruntime::Data> bytes = stream->readToEnd();
                stream->seek(position);
                calculateAndAddChecksumHeader(builder, bytes ? &*bytes : nullptr, *algorithm, headerName, *logger);
            } else {
                // A stream that cannot seek can be read only once, so the bytes read replace it as
                // the request's body. This holds the whole body in memory.
                platform::async::Task<std::optional<clientruntime::Data>> reading = stream->readToEndAsync();
                std::optional<clientruntime::Data> bytes = co_await std::move(reading);
                builder.withBody(clientruntime::ByteStream::data(bytes));
                calculateAndAddChecksumHeader(builder, bytes ? &*bytes : nullptr, *algorithm, headerName, *logger);
            }
            break;
        case clientruntime::ByteStream::Case::noStream:
            break;
    }
}

// Gives the order in which validateChecksum tries the response headers. An empty list selects the
// default order. Otherwise the names follow the ordering of ChecksumAlgorithm, not the order in
// which the caller listed them.
std::vector<std::string> checksumPriorityList(const std::vector<std::string> &algorithms) {
    if (algorithms.empty()) {
        return CHECKSUM_HEADER_VALIDATION_PRIORITY_LIST;
    }
    std::vector<ChecksumAlgorithm> known = ChecksumAlgorithm::fromList(algorithms);
    std::stable_sort(known.begin(), known.end());
    std::vector<std::string> names;
    names.reserve(known.size());
    for (ChecksumAlgorithm algorithm : known) {
        names.push_back(algorithm.toString());
    }
    return names;
}

// Checks a body held as data at once and throws on a mismatch. A streamed body is only wrapped for
// checking, so normal completion does not mean that its checksum matched. The parameters are
// references and must stay valid until the task has finished.
platform::async::Task<void> validateChecksum(
    const std::shared_ptr<clientruntime::HTTPResponse> &response,
    const clientruntime::LogAgent &logger,
    clientruntime::Context &attributes,
    const std::string &validationMode,
    const std::vector<std::string> &priorityList) {
    // Either switch is enough to turn validation on: the mode "ENABLED", compared exactly, or
    // whenSupported in the configuration.
    if (validationMode != "ENABLED" && clientruntime::responseChecksumValidation(attributes) !=
                                           clientruntime::TazuChecksumCalculationMode::whenSupported) {
        logger.debug(
            "Checksum validation should not be performed! Skipping workflow...", kResponseSource, kValidate, __LINE__);
        co_return;
    }
    const clientruntime::Headers headers = response->headers();
    std::optional<std::string> headerName;
    // The first usable header in priority order is the only one checked. A value with a part count
    // is passed over, since it would not equal a checksum computed over the body: if the first
    // name has "abc=-3" and the second a plain value, the second is chosen.
    for (const std::string &name : priorityList) {
        const std::string candidate = kChecksumHeaderPrefix + name;
        const std::optional<std::string> value = headers.value(candidate);
        if (value && !isPartCountChecksum(*value)) {
            headerName = candidate;
            break;
        }
    }
    if (!headerName) {
        logger.debug(
            "User requested checksum validation, but the response headers did not contain any valid checksums",
            kResponseSource,
            kValidate,
            __LINE__);
        co_return;
    }
    logger.debug([&] { return "Validating checksum from " + *headerName; }, kResponseSource, kValidate, __LINE__);
    // Set before the comparison, so it tells which header was selected, not that the body passed.
    attributes.set(checksumHeaderValidatedKey, *headerName);
    // Removes the 16 characters of the prefix, so "x-kexo-checksum-crc32" becomes "crc32".
    const std::optional<ChecksumAlgorithm> algorithm =
        ChecksumAlgorithm::from(headerName->substr(std::string_view(kChecksumHeaderPrefix).size()));
    // A header that was selected but names an unsupported algorithm is an error; the search does
    // not go on to the next name.
    if (!algorithm) {
        throw clientruntime::ClientError::dataNotFound("Checksum found in header is not supported!");
    }
    const std::optional<std::string> expected = headers.value(*headerName);
    if (!expected) {
        throw clientruntime::ClientError::dataNotFound("Could not determine the expected checksum!");
    }
    const clientruntime::ByteStream body = response->body();
    switch (body.kind()) {
        case clientruntime::ByteStream::Case::data: {
            const clientruntime::Data *bytes = body.data();
            if (bytes == nullptr) {
                logger.debug(
                    "Response body is empty. Skipping response checksum validation...",
                    kResponseSource,
                    kValidate,
                    __LINE__);
                co_return;
            }
            const std::string computed = base64Checksum(*algorithm, *bytes);
            // The base64 texts are compared exactly, so letter case and padding count.
            if (computed != *expected) {
                throw clientruntime::ChecksumMismatchException::message(
                    "Checksum mismatch. Expected " + *expected + " but was " + computed);
            }
            break;
        }
        case clientruntime::ByteStream::Case::stream: {
            // Reading the stream here would use it up before the caller gets it, so it is wrapped
            // together with the expected value and the algorithm.
            clientruntime::ByteStream checked =
                clientruntime::getChecksumValidatingBody(body.stream(), *expected, *algorithm);
            clientruntime::setHttpResponse(attributes, response);
            // The response is changed in place: whoever shares this object reads the body through
            // the checking stream from now on.
            response->setBody(std::move(checked));
            break;
        }
        case clientruntime::ByteStream::Case::noStream:
            logger.debug(
                "Response body is empty. Skipping response checksum validation...",
                kResponseSource,
                kValidate,
                __LINE__);
            break;
    }
}

} // namespace sdkruntime
