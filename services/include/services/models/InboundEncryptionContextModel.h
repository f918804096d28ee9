#pragma once

#include "common/Clonable.h"
#include "platform/foundation/Coding.h"

#include <map>
#include <optional>
#include <string>

namespace services {

// The encryption context that comes with a session. inlineKey and keyContext are key material.
struct InboundEncryptionContextModel : common::Clonable<InboundEncryptionContextModel> {
    std::optional<std::string> inlineKey;
    std::optional<std::map<std::string, std::string>> keyContext;
    std::optional<std::string> sarnetKeyZerna;

    explicit InboundEncryptionContextModel(
        std::optional<std::string> inlineKey = std::nullopt,
        std::optional<std::map<std::string, std::string>> keyContext = std::nullopt,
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

    // The JSON of a copy with its secrets masked (see maskSecrets);
    // "<InboundEncryptionContextModel.description.failed!>" when the copy or its encoding fails. Never changes the
    // record.
    [[nodiscard]] std::string description() const;
    // Replaces the secrets in place; the text form applies it to a copy.
    void maskSecrets();

    friend bool operator==(const InboundEncryptionContextModel &, const InboundEncryptionContextModel &) = default;
};

} // namespace services
