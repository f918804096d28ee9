#pragma once

struct tazu_retry_token;

namespace runtimekit {

// One attempt sequence of a RetryStrategy in one partition: acquired once, handed back as a new token by every
// scheduled retry, closed by recording success or by letting it go. It keeps its strategy's C strategy alive.
class RetryToken {
public:
    // Takes over one reference to |rawValue|.
    explicit RetryToken(tazu_retry_token *rawValue) : rawValue_(rawValue) {}
    ~RetryToken();
    RetryToken(const RetryToken &) = delete;
    RetryToken &operator=(const RetryToken &) = delete;

    [[nodiscard]] tazu_retry_token *rawValue() const { return rawValue_; }

private:
    tazu_retry_token *rawValue_;
};

} // namespace runtimekit
