#pragma once

#include "clientruntime/Data.h"
#include "clientruntime/HttpTelemetry.h"
#include "clientruntime/LogAgent.h"
#include "clientruntime/ReadableStream.h"
#include "clientruntime/WriteCoordinator.h"

#include "platform/async/SerialQueue.h"
#include "platform/async/Task.h"
#include "platform/net/BoundStreamPair.h"
#include "platform/net/UrlBodyProvider.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace clientruntime {

// Feeds a request body that is a ReadableStream to a URL session: the session pulls from the input half of a bound
// pair of streams (body()), and each time the output half has room the bridge reads at most bridgeBufferSize bytes
// from the readable stream, only once the bytes read before have all been taken, and writes them there. Bytes
// written are counted into the telemetry's bytesSent with "server.address". Made by std::make_shared.
//
// Work on the streams and their events runs on one serial queue, "TazuFoundationStreamBridge"; write steps run one
// at a time through a WriteCoordinator, in the order of the space events. When the session must send the body again
// (body()->rewind(), a request retried on a fresh connection) the bridge starts it again from byte 0 on a new pair;
// a stream that cannot seek cannot start again, and the task fails. A failed read of the readable stream fails the
// task at once: failure() holds it.
class FoundationStreamBridge : public std::enable_shared_from_this<FoundationStreamBridge> {
    struct Made {};

public:
    // The bound pair's buffer is |boundStreamBufferSize|, or |bridgeBufferSize| without one.
    [[nodiscard]] static std::shared_ptr<FoundationStreamBridge> create(
        std::shared_ptr<ReadableStream> readableStream,
        std::size_t bridgeBufferSize,
        std::optional<std::size_t> boundStreamBufferSize,
        std::shared_ptr<LogAgent> logger,
        std::shared_ptr<HttpTelemetry> telemetry,
        std::string serverAddress);
    FoundationStreamBridge(
        Made,
        std::shared_ptr<ReadableStream> readableStream,
        std::size_t bridgeBufferSize,
        std::optional<std::size_t> boundStreamBufferSize,
        std::shared_ptr<LogAgent> logger,
        std::shared_ptr<HttpTelemetry> telemetry,
        std::string serverAddress);
    FoundationStreamBridge(const FoundationStreamBridge &) = delete;
    FoundationStreamBridge &operator=(const FoundationStreamBridge &) = delete;

    // What the session reads: always the input half of the current pair.
    [[nodiscard]] std::shared_ptr<platform::net::UrlBodyProvider> body() const;
    // The input half of the current pair.
    [[nodiscard]] const std::shared_ptr<platform::net::BoundInputStream> &inputStream() const { return inputStream_; }

    // Makes the bridge the output half's delegate and opens it, on the queue.
    platform::async::Task<void> open();
    // Closes the output half (the session then reaches the end of the body) and drops its delegate, on the queue.
    platform::async::Task<void> close();
    // After the write steps asked before: closes the pair, starts the readable stream again at byte 0 (seek, buffer
    // dropped), hands the input half of a new pair to |completion| and opens it. Throws
    // ByteStreamError::streamNotSeeakble, with the body failed, when the stream cannot seek.
    platform::async::Task<void>
    replaceStreams(std::function<void(std::shared_ptr<platform::net::BoundInputStream>)> completion);

    // One event of the output half (flags of platform::net::StreamEvent, compared as a whole), on the queue.
    void stream(unsigned event);
    // One write step: a read when the buffer is empty and the stream has not ended, then a write of the buffer, then
    // the close once everything was written. A read failure fails the body and the step.
    platform::async::Task<void> writeToOutput();
    // Writes the buffer into the output half on the queue; gives the output half's error.
    platform::async::Task<std::optional<std::string>> writeToOutputStream();

    // The read failure (or the impossible restart) that failed the body; none until one happened.
    [[nodiscard]] std::exception_ptr failure() const;
    [[nodiscard]] std::size_t bridgeBufferSize() const { return bridgeBufferSize_; }
    [[nodiscard]] std::size_t boundStreamBufferSize() const { return boundStreamBufferSize_; }
    // The bytes read and not yet written (write steps only).
    [[nodiscard]] const Data &buffer() const { return buffer_; }
    [[nodiscard]] bool readableStreamIsClosed() const { return readableStreamIsClosed_; }

    class Body;

private:
    void makePair();
    void fail(std::exception_ptr error);

    const std::size_t bridgeBufferSize_;
    const std::size_t boundStreamBufferSize_;
    Data buffer_;
    std::shared_ptr<ReadableStream> readableStream_;
    std::shared_ptr<platform::net::BoundInputStream> inputStream_;
    std::shared_ptr<platform::net::BoundOutputStream> outputStream_;
    std::shared_ptr<LogAgent> logger_;
    std::shared_ptr<HttpTelemetry> telemetry_;
    std::string serverAddress_;
    WriteCoordinator writeCoordinator_;
    std::shared_ptr<platform::async::SerialQueue> queue_;
    bool readableStreamIsClosed_ = false;
    std::shared_ptr<Body> body_;
    mutable std::mutex failureMutex_;
    std::exception_ptr failure_;
};

} // namespace clientruntime
