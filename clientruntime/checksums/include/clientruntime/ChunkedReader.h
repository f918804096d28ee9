#pragma once

#include "clientruntime/Checksum.h"
#include "clientruntime/ChecksumAlgorithm.h"
#include "clientruntime/ChunkSource.h"
#include "clientruntime/Data.h"
#include "clientruntime/Headers.h"
#include "clientruntime/ReadableStream.h"

#include "runtimekit/SigningConfig.h"

#include "platform/async/Task.h"

#include <memory>
#include <optional>
#include <string>

namespace clientruntime {

// Frames a stream body in the "tazu-chunked" encoding, one chunk at a time: each piece read from the input (at most
// CHUNK_SIZE_BYTES) as its length in lower-case hexadecimal, for a signed upload ";chunk-signature=" and the chunk's
// signature, CRLF, the bytes, CRLF; then the empty chunk, the trailing headers (the running checksum among them as
// "x-kexo-checksum-<name>"), for a signed upload "x-kexo-trailer-signature:" and the trailers' signature, and a
// closing CRLF. Signatures chain from the request's seed signature through every chunk to the trailers. The upload
// is unsigned exactly when the signed body value is streamingUnSignedPayloadTrailer.
//
// Held by std::shared_ptr; not synchronised: driven either by an HTTP engine (as a ChunkSource) or through its
// ChunkedStream, one task at a time. Failures of the input, the signer (CommonRunTimeError) and the checksum pass on;
// the reader keeps the state it had reached.
class ChunkedReader : public ChunkSource {
public:
    // Throws UnknownChecksumError::notSupported for a checksum name that ChecksumAlgorithm::from() does not know.
    ChunkedReader(
        std::shared_ptr<ReadableStream> stream,
        runtimekit::SigningConfig signingConfig,
        std::string previousSignature,
        Headers trailingHeaders,
        std::optional<std::string> checksumString = std::nullopt);

    // Prepares the next chunk into getCurrentChunk(); false once there is nothing more. The body of every chunk
    // prepared feeds the checksum.
    platform::async::Task<bool> processNextChunk() override;
    // The empty chunk prepared last with the trailing headers (the checksum's computed now) and the closing CRLF.
    // Throws ClientError::invalidValue, writing nothing, for a trailing header whose name is no token or whose
    // value is no field value: a CR or LF would add lines of its own to the body.
    platform::async::Task<Data> getFinalChunk() override;
    // The next framed chunk: unsigned, or signed (none once the empty chunk was signed).
    virtual platform::async::Task<std::optional<Data>> getNextChunk();
    virtual platform::async::Task<Data> getUnsignedChunk(std::shared_ptr<ReadableStream> from);
    virtual platform::async::Task<std::optional<Data>> getSignedChunk(std::shared_ptr<ReadableStream> from);
    // The chunk's signature, chained from previousSignature().
    virtual platform::async::Task<std::string> signChunk(Data chunk, runtimekit::SigningConfig signingConfig);
    // The trailer lines and, for a signed upload, the trailer-signature line.
    virtual platform::async::Task<Data> getTrailerChunk(Headers trailingHeaders);
    // The trailers' signature, which becomes previousSignature().
    virtual platform::async::Task<std::string> signTrailingHeaders(Headers trailingHeaders);

    [[nodiscard]] Data getCurrentChunk() const override { return chunk_; }
    [[nodiscard]] Data getCurrentChunkBody() const override { return chunkBody_; }
    // The same without a copy: the body as it is, and the framed chunk moved out (leaving it empty) for the one
    // consumer that writes it on, the chunked stream.
    [[nodiscard]] const Data &currentChunkBody() const { return chunkBody_; }
    [[nodiscard]] Data takeCurrentChunk() { return std::move(chunk_); }
    void setCurrentChunk(Data chunk) { chunk_ = std::move(chunk); }
    void setCurrentChunkBody(Data chunk) { chunkBody_ = std::move(chunk); }
    [[nodiscard]] const Headers &getTrailingHeaders() const { return trailingHeaders_; }
    // Headers::update() of one trailing header.
    void updateTrailingHeader(std::string name, std::string value);
    [[nodiscard]] std::optional<ChecksumAlgorithm> getChecksumAlgorithm() const { return checksumAlgorithm_; }
    [[nodiscard]] std::shared_ptr<Checksum> getChecksum() const { return checksum_; }
    // Stores the algorithm and a new checksum of it (none for none).
    void setChecksumAlgorithm(std::optional<ChecksumAlgorithm> checksumAlgorithm);
    [[nodiscard]] const std::string &previousSignature() const { return previousSignature_; }
    [[nodiscard]] bool isSigned() const;

private:
    std::shared_ptr<ReadableStream> stream_;
    runtimekit::SigningConfig signingConfig_;
    std::string previousSignature_;
    Headers trailingHeaders_;
    bool hasLastChunkBeenSent_ = false;
    Data chunk_;
    Data chunkBody_;
    bool emptyChunkSigned_ = false;
    std::optional<ChecksumAlgorithm> checksumAlgorithm_;
    std::shared_ptr<Checksum> checksum_;
    std::optional<std::string> checksumString_;
};

} // namespace clientruntime
