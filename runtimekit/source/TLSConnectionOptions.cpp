/*
 * Builds the C options for one TLS connection from a context and cleans them up on destruction.
 */
#include "runtimekit/TLSConnectionOptions.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CBridge.h"
#include "runtimekit/TLSContextOptions.h"

namespace runtimekit {

TLSConnectionOptions::CConnectionOptions::CConnectionOptions(const TLSConnectionOptions &from) {
    // Comes first because it fills the whole struct; the timeout, protocol list and server name
    // are then set on top.
    tazu_tls_connection_options_init_from_ctx(&options, from.context->rawValue());
    options.timeout_ms = 3000;
    if (from.alpnList) {
        (void)tazu_tls_connection_options_set_alpn_list(
            &options, processAllocator(), alpnListText(*from.alpnList).c_str());
    }
    if (from.serverName) {
        tazu_byte_cursor name = cursorOver(*from.serverName);
        (void)tazu_tls_connection_options_set_server_name(&options, processAllocator(), &name);
    }
}

TLSConnectionOptions::CConnectionOptions::~CConnectionOptions() {
    tazu_tls_connection_options_clean_up(&options);
}

} // namespace runtimekit
