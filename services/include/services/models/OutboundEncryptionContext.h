#pragma once

#include "services/models/KeyContextEntry.h"

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>
#include <vector>

namespace services {

// The encryption context sent with a certificate request. No text form: it is key material.
struct OutboundEncryptionContext {
    std::optional<std::string> inlineKey;
    std::optional<std::vector<KeyContextEntry>> keyContext;
    std::optional<std::string> sarnetKeyZerna;

    explicit OutboundEncryptionContext(
        std::optional<std::string> inlineKey = std::nullopt,
        std::optional<std::vector<KeyContextEntry>> keyContext = std::nullopt,
        std::optional<std::string> sarnetKeyZerna = std::nullopt)
        : inlineKey(std::move(inlineKey)), keyContext(std::move(keyContext)),
          sarnetKeyZerna(std::move(sarnetKeyZerna)) {}

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("inlineKey", inlineKey);
        out.encode("keyContext", keyContext);
        out.encode("sarnetKeyZerna", sarnetKeyZerna);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("inlineKey", inlineKey);
        in.decode("keyContext", keyContext);
        in.decode("sarnetKeyZerna", sarnetKeyZerna);
    }

    friend bool operator==(const OutboundEncryptionContext &, const OutboundEncryptionContext &) = default;
};

} // namespace services
