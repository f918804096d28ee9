#pragma once

#include "clientruntime/AttributeKey.h"
#include "clientruntime/Attributes.h"
#include "clientruntime/HTTPRequestBuilder.h"

#include "platform/async/Task.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace clientruntime {

// What an identity resolver resolves and a signer signs with (credentials, a token). Held by std::shared_ptr; any
// thread. The pipeline only passes it on.
class Identity {
public:
    virtual ~Identity() = default;
};

// Signs a request in its builder with an identity and the scheme's signing properties.
class Signer {
public:
    virtual ~Signer() = default;

    [[nodiscard]] virtual platform::async::Task<std::shared_ptr<HTTPRequestBuilder>> signRequest(
        std::shared_ptr<HTTPRequestBuilder> requestBuilder,
        std::shared_ptr<Identity> identity,
        Attributes signingProperties) = 0;
};

// The auth scheme chosen for one attempt: its identifier, the identity resolved for it, its signing properties and
// its signer. A value.
struct SelectedAuthScheme {
    std::string schemeID;
    std::shared_ptr<Identity> identity;
    std::optional<Attributes> signingProperties;
    std::shared_ptr<Signer> signer;

    // A copy whose signing properties hold |value| under |key|; a scheme without signing properties gives a copy
    // without them, the value dropped.
    template <typename Value>
    [[nodiscard]] SelectedAuthScheme
    getCopyWithUpdatedSigningProperty(const AttributeKey<Value> &key, Value value) const {
        SelectedAuthScheme copy = *this;
        if (copy.signingProperties) {
            copy.signingProperties->set(key, std::move(value));
        }
        return copy;
    }
};

} // namespace clientruntime
