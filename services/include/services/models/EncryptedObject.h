#pragma once

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// An encrypted blob and the key text that goes with it, carried as it came. No text form: it is key material.
struct EncryptedObject {
    std::optional<std::string> blob;
    std::optional<std::string> key;

    explicit EncryptedObject(
        std::optional<std::string> blob = std::nullopt, std::optional<std::string> key = std::nullopt)
        : blob(std::move(blob)), key(std::move(key)) {}

    template <class Fields> void fields(Fields &f) {
        f("blob", blob);
        f("key", key);
    }

    friend bool operator==(const EncryptedObject &, const EncryptedObject &) = default;
};

} // namespace services
