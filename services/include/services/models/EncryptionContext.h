#pragma once

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// What an encryption context holds in either direction: an inline key, the key context (a map coming in,
// a list of pairs going out) and the resource name of the key. All three are optional.
template <class KeyContext> struct EncryptionContext {
    std::optional<std::string> inlineKey;
    std::optional<KeyContext> keyContext;
    std::optional<std::string> sarnetKeyZerna;

    explicit EncryptionContext(
        std::optional<std::string> inlineKey = std::nullopt,
        std::optional<KeyContext> keyContext = std::nullopt,
        std::optional<std::string> sarnetKeyZerna = std::nullopt)
        : inlineKey(std::move(inlineKey)), keyContext(std::move(keyContext)),
          sarnetKeyZerna(std::move(sarnetKeyZerna)) {}

    template <class Fields> void fields(Fields &f) {
        f("inlineKey", inlineKey);
        f("keyContext", keyContext);
        f("sarnetKeyZerna", sarnetKeyZerna);
    }

    friend bool operator==(const EncryptionContext &, const EncryptionContext &) = default;
};

} // namespace services
