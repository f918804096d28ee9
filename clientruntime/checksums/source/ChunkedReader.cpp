/*
 * Turns a byte stream into framed chunks for an upload, signed or unsigned as the signing config
 * says. processNextChunk() reads a body, frames it, feeds the raw bytes to the running checksum
 * and keeps the frame; once a body comes back empty, getFinalChunk() adds the trailing headers and
 * the closing CRLF. Signatures form a chain through previousSignature_, so chunks must be produced
 * one at a time and in order, with the trailer signed last.
 */
#include "clientruntime/ChunkedReader.h"

#include "clientruntime/CRTConversions.h"
#include "clientruntime/ClientError.h"
#include "clientruntime/Stream.h"
#include "clientruntime/UnknownChecksumError.h"

#include "runtimekit/Signer.h"

#include <cstdio>
#include <string_view>

namespace clientruntime {

namespace {

constexpr std::string_view kCRLF = "\r\n";

void append(Data &data, std::string_view text) {
    data.insert(data.end(), text.begin(), text.end());
}

// The length in lower-case hexadecimal, the signature extension when there is one, CRLF; for a non-empty body the
// body and CRLF.
Data framed(const Data &body, const std::optional<std::string> &signature) {
    // Room for the sixteen hexadecimal digits of a 64-bit size and the terminating zero; 65536
    // bytes give "10000".
    char length[17];
    std::snprintf(length, sizeof(length), "%zx", body.size());
    Data chunk;
    chunk.reserve(body.size() + 96);
    append(chunk, length);
    if (signature) {
        append(chunk, ";chunk-signature=");
        append(chunk, *signature);
    }
    append(chunk, kCRLF);
    // An empty body stops after its size line, because getFinalChunk() still has to put the
    // trailing headers and the last CRLF behind it. Unsigned, "hello" becomes "5", CRLF, "hello",
    // CRLF, and the end of the body becomes "0", CRLF.
    if (!body.empty()) {
        chunk.insert(chunk.end(), body.begin(), body.end());
        append(chunk, kCRLF);
    }
    return chunk;
}

// The rules of the C runtime's HTTP/1.1 fields: a token (RFC 9110 tchar) for the name; tab, 0x20-0x7E and
// 0x80-0xFF without a space or tab at either end for the value.
bool isToken(std::string_view name) {
    constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool alphanumeric =
            (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
        if (!alphanumeric && kSpecials.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool isFieldValue(std::string_view value) {
    if (value.empty()) {
        return true;
    }
    if (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' || value.back() == '\t') {
        return false;
    }
    for (char c : value) {
        // Compared as unsigned: where char is signed, 0x80 would be negative and refused as a
        // control character. CR and LF are below 0x20, so a value cannot end its own trailer line.
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 0x20 || byte == 0x7F)) {
            return false;
        }
    }
    return true;
}

// Works on a copy, since isSigned() goes on reading the signedBodyValue of the member config,
// which this replaces.
runtimekit::SigningConfig withSignatureType(runtimekit::SigningConfig config, runtimekit::SignatureType type) {
    config.signatureType = type;
    config.signedBodyValue = runtimekit::SignedBodyValue::empty();
    return config;
}

} // namespace

ChunkedReader::ChunkedReader(
    std::shared_ptr<ReadableStream> stream,
    runtimekit::SigningConfig signingConfig,
    std::string previousSignature,
    Headers trailingHeaders,
    std::optional<std::string> checksumString)
    : stream_(std::move(stream)), signingConfig_(std::move(signingConfig)),
      previousSignature_(std::move(previousSignature)), trailingHeaders_(std::move(trailingHeaders)),
      checksumString_(std::move(checksumString)) {
    if (checksumString_) {
        // Reads the member, as the parameter of nearly the same name has been moved from.
        std::optional<ChecksumAlgorithm> algorithm = ChecksumAlgorithm::from(*checksumString_);
        if (!algorithm) {
            throw UnknownChecksumError::notSupported(*checksumString_);
        }
        setChecksumAlgorithm(algorithm);
    }
}

bool ChunkedReader::isSigned() const {
    return signingConfig_.signedBodyValue != runtimekit::SignedBodyValue::streamingUnSignedPayloadTrailer();
}

void ChunkedReader::updateTrailingHeader(std::string name, std::string value) {
    trailingHeaders_.update(std::move(name), std::move(value));
}

// Starts a fresh checksum, so bytes fed to an earlier one no longer count; none turns the checksum
// off.
void ChunkedReader::setChecksumAlgorithm(std::optional<ChecksumAlgorithm> checksumAlgorithm) {
    checksumAlgorithm_ = checksumAlgorithm;
    checksum_ = checksumAlgorithm ? checksumAlgorithm->createChecksum() : nullptr;
}

platform::async::Task<bool> ChunkedReader::processNextChunk() {
    if (hasLastChunkBeenSent_) {
        co_return false;
    }
    std::optional<Data> next = co_await getNextChunk();
    // None comes only from the signed path, once the empty chunk has been signed. The unsigned
    // path reports the end as a framed empty chunk and returns true, so callers must also check
    // whether the body is empty.
    if (!next) {
        hasLastChunkBeenSent_ = true;
        co_return false;
    }
    if (checksum_) {
        // Feeds the body without its size line or signature, so the checksum is that of the
        // decoded data.
        checksum_->update(chunkBody_);
    }
    chunk_ = std::move(*next);
    co_return true;
}

platform::async::Task<std::optional<Data>> ChunkedReader::getNextChunk() {
    if (!isSigned()) {
        co_return co_await getUnsignedChunk(stream_);
    }
    co_return co_await getSignedChunk(stream_);
}

platform::async::Task<Data> ChunkedReader::getUnsignedChunk(std::shared_ptr<ReadableStream> from) {
    std::optional<Data> read = co_await from->readAsync(static_cast<std::size_t>(CHUNK_SIZE_BYTES));
    chunkBody_ = std::move(read).value_or(Data());
    co_return framed(chunkBody_, std::nullopt);
}

platform::async::Task<std::optional<Data>> ChunkedReader::getSignedChunk(std::shared_ptr<ReadableStream> from) {
    std::optional<Data> read = co_await from->readAsync(static_cast<std::size_t>(CHUNK_SIZE_BYTES));
    chunkBody_ = std::move(read).value_or(Data());
    // The first empty read still gets a signed zero-length chunk, which ends the body; a later one
    // gives none, so the signature chain does not move on again.
    if (chunkBody_.empty() && emptyChunkSigned_) {
        co_return std::nullopt;
    }
    std::string signature =
        co_await signChunk(chunkBody_, withSignatureType(signingConfig_, runtimekit::SignatureType::requestChunk));
    // The next chunk, or the trailer, is signed on top of this signature.
    previousSignature_ = signature;
    co_return framed(chunkBody_, signature);
}

platform::async::Task<std::string> ChunkedReader::signChunk(Data chunk, runtimekit::SigningConfig signingConfig) {
    // Noted before the move, after which |chunk| may no longer hold its bytes.
    const bool empty = chunk.empty();
    std::string signature =
        co_await runtimekit::Signer::signChunk(std::move(chunk), previousSignature_, std::move(signingConfig));
    if (empty) {
        emptyChunkSigned_ = true;
    }
    co_return signature;
}

platform::async::Task<Data> ChunkedReader::getFinalChunk() {
    // Expects chunk_ to hold the zero-length frame, so processNextChunk() must have met the empty
    // body first.
    Data finalChunk = chunk_;
    if (checksum_) {
        // Taking the digest may finish the hash, so this runs once, after the last body. The
        // header, for example "x-kexo-checksum-crc32", must be in place before the trailer is
        // built, or it would be neither sent nor signed.
        trailingHeaders_.update("x-kexo-checksum-" + checksum_->checksumName(), checksum_->digest().toBase64String());
    }
    if (trailingHeaders_.isEmpty()) {
        append(finalChunk, kCRLF);
        co_return finalChunk;
    }
    Data trailer = co_await getTrailerChunk(trailingHeaders_);
    finalChunk.insert(finalChunk.end(), trailer.begin(), trailer.end());
    append(finalChunk, kCRLF);
    co_return finalChunk;
}

platform::async::Task<Data> ChunkedReader::getTrailerChunk(Headers trailingHeaders) {
    Data lines;
    for (const Header &header : trailingHeaders.headers()) {
        if (!isToken(header.name)) {
            throw ClientError::invalidValue("Invalid trailing header name: " + header.name);
        }
        // A header with two values is written as two lines of the same name.
        for (const std::string &value : header.value) {
            if (!isFieldValue(value)) {
                throw ClientError::invalidValue("Invalid value of trailing header " + header.name);
            }
            append(lines, header.name);
            append(lines, ": ");
            append(lines, value);
            append(lines, kCRLF);
        }
    }
    if (!isSigned()) {
        co_return lines;
    }
    // Signs the headers alone; the signature line added below is not part of what it covers.
    std::string signature = co_await signTrailingHeaders(trailingHeaders);
    append(lines, "x-kexo-trailer-signature:");
    append(lines, signature);
    append(lines, kCRLF);
    co_return lines;
}

platform::async::Task<std::string> ChunkedReader::signTrailingHeaders(Headers trailingHeaders) {
    std::string signature = co_await runtimekit::Signer::signTrailerHeaders(
        toHttpHeaders(trailingHeaders),
        previousSignature_,
        withSignatureType(signingConfig_, runtimekit::SignatureType::requestTrailingHeaders));
    previousSignature_ = signature;
    co_return signature;
}

} // namespace clientruntime
