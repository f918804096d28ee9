#pragma once

#include "services/models/EncryptionContext.h"
#include "services/models/RecordDescription.h"

#include <map>
#include <string>

namespace services {

// The encryption context that comes with a session. inlineKey and keyContext are key material.
struct InboundEncryptionContextModel : EncryptionContext<std::map<std::string, std::string>>,
                                       DescribedRecord<InboundEncryptionContextModel> {
    using EncryptionContext::EncryptionContext;

    // Replaces the secrets in place; the text form applies it to a copy.
    void maskSecrets();

    friend bool operator==(const InboundEncryptionContextModel &, const InboundEncryptionContextModel &) = default;
};

} // namespace services
