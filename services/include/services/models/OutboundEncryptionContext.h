#pragma once

#include "services/models/EncryptionContext.h"
#include "services/models/KeyContextEntry.h"

#include <vector>

namespace services {

// The encryption context sent with a certificate request. No text form: it is key material.
struct OutboundEncryptionContext : EncryptionContext<std::vector<KeyContextEntry>> {
    using EncryptionContext::EncryptionContext;

    friend bool operator==(const OutboundEncryptionContext &, const OutboundEncryptionContext &) = default;
};

} // namespace services
