#include "runtimekit/TLSContext.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/TLSContextOptions.h"

#include <tazu/io/tls_channel_handler.h>

namespace runtimekit {

TLSContext::TLSContext(const TLSContextOptions &options, TLSMode mode) {
    // The context is built from a copy; the options object keeps its own.
    const tazu_tls_ctx_options copy = *options.rawValue();
    rawValue_ = mode == TLSMode::client ? tazu_tls_client_ctx_new(processAllocator(), &copy)
                                        : tazu_tls_server_ctx_new(processAllocator(), &copy);
    if (rawValue_ == nullptr) {
        CommonRunTimeError::throwLastError();
    }
}

TLSContext::~TLSContext() {
    tazu_tls_ctx_release(rawValue_);
}

} // namespace runtimekit
