#pragma once

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <string>

namespace services {

// The portal's CSRF token: the header name and its value. Both keys are required when decoding.
struct CSRFTokenEntity : common::Clonable<CSRFTokenEntity> {
    std::string TokenName;
    std::string TokenValue;

    CSRFTokenEntity() = default;
    CSRFTokenEntity(std::string name, std::string value) : TokenName(std::move(name)), TokenValue(std::move(value)) {}

    // Both texts empty; made once and shared.
    [[nodiscard]] static const CSRFTokenEntity &Empty();

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("TokenName", TokenName);
        out.encode("TokenValue", TokenValue);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("TokenName", TokenName);
        in.decode("TokenValue", TokenValue);
    }

    // The JSON of a copy whose TokenValue is "xxx"; "<CSRFTokenEntity.description.failed!>" on failure.
    [[nodiscard]] std::string description() const;
    void maskSecrets() { TokenValue = "xxx"; }

    friend bool operator==(const CSRFTokenEntity &, const CSRFTokenEntity &) = default;
};

} // namespace services
