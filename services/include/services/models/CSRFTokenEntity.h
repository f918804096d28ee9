#pragma once

#include "services/models/RecordDescription.h"

#include "platform/foundation/Coding.h"

#include <string>

namespace services {

// The portal's CSRF token: the header name and its value. Both keys are required when decoding.
struct CSRFTokenEntity : DescribedRecord<CSRFTokenEntity> {
    std::string TokenName;
    std::string TokenValue;

    CSRFTokenEntity() = default;
    CSRFTokenEntity(std::string name, std::string value) : TokenName(std::move(name)), TokenValue(std::move(value)) {}

    // Both texts empty; made once and shared.
    [[nodiscard]] static const CSRFTokenEntity &Empty();

    template <class Fields> void fields(Fields &f) {
        f("TokenName", TokenName);
        f("TokenValue", TokenValue);
    }

    void maskSecrets() { TokenValue = "xxx"; }

    friend bool operator==(const CSRFTokenEntity &, const CSRFTokenEntity &) = default;
};

} // namespace services
