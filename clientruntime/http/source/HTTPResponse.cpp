/*
 * Holds a response whose parts are read and replaced under one recursive lock, and loads its body
 * into memory on request. If a ceiling is set and the body is a stream, the declared length is
 * tested first and then the bytes that really arrive. A body over the ceiling cancels the transfer
 * and raises an error. A body that was read in full replaces the stream, so a later call finds the
 * bytes in memory.
 */
#include "clientruntime/HTTPResponse.h"

#include "clientruntime/BufferedStream.h"
#include "clientruntime/ClientError.h"

#include <charconv>

namespace clientruntime {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Each read of a streamed body asks for at most this much.
constexpr std::size_t kReadBytes = 64 * 1024;

// Only builds the error; the callers cancel the transfer before they throw it.
ClientError tooLong(std::size_t ceiling) {
    return ClientError::invalidValue(
        "the response body is longer than the ceiling of " + std::to_string(ceiling) +
        " bytes (HttpClientConfiguration's maximumResponseBodyBytes); it was not read");
}

std::optional<std::uint64_t> declaredLength(const Headers &headers) {
    auto value = headers.value("Content-Length");
    if (!value) {
        return std::nullopt;
    }
    std::uint64_t length = 0;
    const char *end = value->data() + value->size();
    // The whole value has to be a number: "120" gives 120, while "12a" stops before the end and
    // gives nullopt, as does a number too large for 64 bits. Such a header counts as no
    // declaration, and data() then relies on the bytes received.
    auto [at, error] = std::from_chars(value->data(), end, length);
    if (error != std::errc() || at != end) {
        return std::nullopt;
    }
    return length;
}

} // namespace

// Starts with the status "processing" and no stream, to be filled in through the setters.
HTTPResponse::HTTPResponse() : HTTPResponse(Headers(), HTTPStatusCode::processing, ByteStream::noStream()) {}

HTTPResponse::HTTPResponse(
    Headers headers, HTTPStatusCode statusCode, ByteStream body, std::optional<std::string> reason)
    : headers_(std::move(headers)), body_(std::move(body)), statusCode_(statusCode), reason_(std::move(reason)) {}

HTTPResponse::HTTPResponse(
    Headers headers, ByteStream body, HTTPStatusCode statusCode, std::optional<std::string> reason)
    : HTTPResponse(std::move(headers), statusCode, std::move(body), std::move(reason)) {}

Headers HTTPResponse::headers() const {
    Guard guard(lock_);
    return headers_;
}

void HTTPResponse::setHeaders(Headers headers) {
    Guard guard(lock_);
    headers_ = std::move(headers);
}

ByteStream HTTPResponse::body() const {
    Guard guard(lock_);
    // Returns a copy made under the lock. Two getters called in a row lock separately, so a setter
    // on another thread can run between them.
    return body_;
}

void HTTPResponse::setBody(ByteStream body) {
    Guard guard(lock_);
    body_ = std::move(body);
}

HTTPStatusCode HTTPResponse::statusCode() const {
    Guard guard(lock_);
    return statusCode_;
}

void HTTPResponse::setStatusCode(HTTPStatusCode statusCode) {
    Guard guard(lock_);
    statusCode_ = statusCode;
}

std::shared_ptr<HTTPResponse> HTTPResponse::copy(
    std::optional<Headers> headers,
    std::optional<ByteStream> body,
    std::optional<HTTPStatusCode> statusCode,
    std::optional<std::string> reason) const {
    // Each argument that is given replaces the matching part; the others come from this response.
    auto made = std::make_shared<HTTPResponse>(
        headers ? std::move(*headers) : this->headers(),
        statusCode ? *statusCode : this->statusCode(),
        body ? std::move(*body) : this->body(),
        reason ? std::move(reason) : reason_);
    // The same transfer stands behind the copy.
    Guard guard(lock_);
    // Only this response's lock is needed, as nobody else can reach the new object yet.
    made->bodyCeiling_ = bodyCeiling_;
    made->cancelTransfer_ = cancelTransfer_;
    return made;
}

std::string HTTPResponse::debugDescription() const {
    HTTPStatusCode status = HTTPStatusCode::processing;
    Headers list;
    {
        // Status and headers are copied under one lock, so they belong to the same moment; the
        // text is put together after it is released.
        Guard guard(lock_);
        status = statusCode_;
        list = headers_;
    }
    return "\nStatus Code: " + description(status) + " \n " + list.debugDescription();
}

std::string HTTPResponse::debugDescriptionWithBody() const {
    return debugDescription() + "\nResponseBody: " + body().debugDescription();
}

platform::async::Task<Data> HTTPResponse::data() {
    // Works on copies and holds no lock across a co_await: the mutex belongs to the thread that
    // locked it, and the coroutine may resume on another.
    const ByteStream whole = body();
    const std::optional<std::size_t> ceiling = bodyCeiling();
    // The ceiling guards the loading of a stream. Without a ceiling, or with a body of another
    // kind, the body is read directly, and a missing one gives empty data.
    if (!ceiling || whole.kind() != ByteStream::Case::stream) {
        const std::optional<Data> data = co_await whole.readData();
        setBody(ByteStream::data(data));
        co_return data.value_or(Data());
    }
    const std::shared_ptr<Stream> stream = whole.stream();
    const std::optional<std::uint64_t> declared = declaredLength(headers());
    // With a ceiling of 1000, a declared 1500 is refused before a byte is read, while exactly 1000
    // passes.
    if (declared && *declared > *ceiling) {
        cancelTransfer();
        throw tooLong(*ceiling);
    }
    if (stream->isSeekable()) {
        // Starts from the beginning, so bytes that were read earlier are counted and returned too.
        stream->seek(0);
    }
    Data data;
    if (const auto buffered = std::dynamic_pointer_cast<BufferedStream>(stream)) {
        // One wait for the whole body (as the engines deliver it), not a resume for each piece that arrives.
        std::optional<Data> whole = co_await buffered->readToEndAsync(*ceiling);
        // Only a result longer than the ceiling is refused; one of exactly that size is kept.
        if (whole && whole->size() > *ceiling) {
            whole.reset();
            cancelTransfer();
            throw tooLong(*ceiling);
        }
        data = std::move(whole).value_or(Data());
        setBody(ByteStream::data(data));
        co_return data;
    }
    bool ended = false;
    while (!ended) {
        std::optional<Data> piece = co_await stream->readAsync(kReadBytes);
        if (!piece) {
            // Tested before the piece is added, so the collected data never exceeds the ceiling.
            // With a ceiling of 100'000 and pieces of 65'536, the second would make 131'072 and is
            // refused.
            ended = true;
        } else if (data.size() + piece->size() > *ceiling) {
            // Nothing of it is kept, and nothing more is received.
            data = Data();
            cancelTransfer();
            throw tooLong(*ceiling);
        } else {
            data.insert(data.end(), piece->begin(), piece->end());
        }
    }
    setBody(ByteStream::data(data));
    co_return data;
}

std::optional<std::size_t> HTTPResponse::bodyCeiling() const {
    Guard guard(lock_);
    return bodyCeiling_;
}

void HTTPResponse::setBodyCeiling(std::optional<std::size_t> bytes) {
    Guard guard(lock_);
    // No value means no limit: data() then reads the body whatever its size.
    bodyCeiling_ = bytes;
}

void HTTPResponse::setTransferCancellation(std::function<void()> cancel) {
    Guard guard(lock_);
    cancelTransfer_ = std::move(cancel);
}

void HTTPResponse::keepWhileAlive(std::shared_ptr<void> held) {
    Guard guard(lock_);
    // The list only grows here, so what is added is held until the response itself goes away.
    held_.push_back(std::move(held));
}

void HTTPResponse::cancelTransfer() const {
    std::function<void()> cancel;
    {
        Guard guard(lock_);
        // Copied under the lock and called outside it, so a callback that waits for another thread
        // using this response cannot block on the lock. Without a callback the call does nothing.
        cancel = cancelTransfer_;
    }
    if (cancel) {
        cancel();
    }
}

} // namespace clientruntime
