#pragma once

struct tazu_tls_ctx;

namespace runtimekit {

class TLSContextOptions;

enum class TLSMode { client, server };

// A TLS context shared by many connections; C reference counting keeps it while connections use it.
class TLSContext {
public:
    // Copies what it needs of |options|, which may go afterwards. Throws CommonRunTimeError (a wrong PKCS#12
    // password, an identity that does not parse, a version the platform refuses).
    TLSContext(const TLSContextOptions &options, TLSMode mode);
    ~TLSContext();
    TLSContext(const TLSContext &) = delete;
    TLSContext &operator=(const TLSContext &) = delete;

    [[nodiscard]] tazu_tls_ctx *rawValue() const { return rawValue_; }

private:
    tazu_tls_ctx *rawValue_;
};

} // namespace runtimekit
