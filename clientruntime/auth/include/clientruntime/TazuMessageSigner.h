#pragma once

#include "clientruntime/Context.h"
#include "clientruntime/TazuSigningConfig.h"
#include "clientruntime/eventstream/Message.h"
#include "clientruntime/eventstream/MessageDataSigner.h"
#include "clientruntime/eventstream/MessageEncoder.h"
#include "clientruntime/eventstream/MessageSigner.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace clientruntime {

// Wraps every event of an outgoing stream into a signed envelope whose signature chains to the one before, the
// first to the opening request's. One stream drives it, awaiting each envelope: no lock.
class TazuMessageSigner final : public eventstream::MessageSigner {
public:
    using SignerFunction = std::function<platform::async::Task<std::shared_ptr<eventstream::MessageDataSigner>>()>;
    using SigningConfigFunction = std::function<platform::async::Task<TazuSigningConfig>()>;
    using RequestSignatureFunction = std::function<std::string()>;

    TazuMessageSigner(
        std::shared_ptr<eventstream::MessageEncoder> encoder,
        SignerFunction signer,
        SigningConfigFunction signingConfig,
        RequestSignatureFunction requestSignature);

    // A failure leaves the chain where it was.
    [[nodiscard]] platform::async::Task<eventstream::Message> sign(eventstream::Message message) override;
    // The closing envelope; the chain stays at the last event.
    [[nodiscard]] platform::async::Task<eventstream::Message> signEmpty() override;

private:
    platform::async::Task<eventstream::SigningResult<eventstream::Message>> signPayload(Data payload);

    std::shared_ptr<eventstream::MessageEncoder> encoder_;
    SignerFunction signer_;
    SigningConfigFunction signingConfig_;
    RequestSignatureFunction requestSignature_;
    std::optional<std::string> previousSignature_;
};

// The selected scheme's signer as a message data signer; ClientError::authError without a scheme, without a signer,
// or when the signer signs no messages.
[[nodiscard]] std::shared_ptr<eventstream::MessageDataSigner> fetchMessageDataSigner(const Context &context);
// The event configuration at |date| from the "tazu.auth#sigv4" resolver's identity and the context's signing name
// and region (else its region); ClientError::authError when one is missing.
[[nodiscard]] platform::async::Task<TazuSigningConfig>
makeEventStreamSigningConfig(std::shared_ptr<Context> context, Instant date);
// Puts a message signer, an encoder and the HTTP/2 flag into the context of an operation with a bidirectional
// event stream. The signer's functions hold the context.
void setupBidirectionalStreaming(const std::shared_ptr<Context> &context);

// The bytes a hexadecimal text spells, two digits a byte (a last single digit alone), up to the first piece that is
// not base 16.
[[nodiscard]] Data bytesOfHexSignature(std::string_view text);

} // namespace clientruntime
