#pragma once

#include "clientruntime/Context.h"
#include "clientruntime/Data.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/Interceptor.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace sdkruntime {

// The linear SHA-256 of |data| and its tree hash over 1 MiB pieces, both lower-case hex; neither for no bytes. The
// calling thread makes the linear hash while two of the shared pool's workers hash the pieces (the calling thread
// takes those left unclaimed when it is done), so the call costs about one pass, not two.
[[nodiscard]] std::pair<std::optional<std::string>, std::optional<std::string>>
computeHashes(std::span<const std::uint8_t> data);
// The root of the tree over |hashes| (each 32 bytes): pairs hashed together level by level, an odd last one carried
// up unchanged; none for no hashes.
[[nodiscard]] std::optional<std::string> computeTreeHash(const std::vector<std::vector<std::uint8_t>> &hashes);

// Before signing, a stream body's tree hash goes into "X-Kexo-Sha256-Tree-Hash" and its linear hash into the context
// entry "X-Kexo-Content-Sha256", which the signer signs as the body's hash. The stream is read whole: one that can
// seek is put back where it stood, one that cannot is replaced by its bytes. Bytes and no body are left alone, and so
// is an empty stream.
[[nodiscard]] platform::async::Task<void>
addTreeHash(clientruntime::HTTPRequestBuilder &builder, clientruntime::Context &attributes);

template <typename InputType, typename OutputType>
class Sha256TreeHashMiddleware
    : public clientruntime::
          Interceptor<InputType, OutputType, clientruntime::HTTPRequest, clientruntime::HTTPResponse> {
public:
    const std::string id = "Sha256TreeHash";
    const std::string X_KEXO_SHA256_TREE_HASH_HEADER_NAME = "X-Kexo-Sha256-Tree-Hash";
    const std::string X_KEXO_CONTENT_SHA256_HEADER_NAME = "X-Kexo-Content-Sha256";

    platform::async::Task<void> modifyBeforeSigning(
        std::shared_ptr<
            clientruntime::
                MutableRequest<InputType, OutputType, clientruntime::HTTPRequest, clientruntime::HTTPResponse>> context)
        override {
        std::shared_ptr<clientruntime::HTTPRequestBuilder> builder = context->getRequest()->toBuilder();
        std::shared_ptr<clientruntime::Context> attributes = context->getAttributes();
        platform::async::Task<void> hashing = addTreeHash(*builder, *attributes);
        co_await std::move(hashing);
        context->updateRequest(builder->build());
    }
};

// The context entry the signer signs as the body's hash.
inline const clientruntime::AttributeKey<std::string> contentSha256Key{"X-Kexo-Content-Sha256"};

} // namespace sdkruntime
