/*
 * Makes idempotency tokens from random UUIDs and carries the generator through an operation's
 * context, under one key for both storing and lookup.
 */
#include "clientruntime/IdempotencyTokenGenerator.h"

#include "clientruntime/ClientError.h"

#include "platform/foundation/Uuid.h"

#include <utility>

namespace clientruntime {

std::string DefaultIdempotencyTokenGenerator::generateToken() {
    return platform::foundation::Uuid::random().uuidString();
}

std::shared_ptr<IdempotencyTokenGenerator> getIdempotencyTokenGenerator(const Context &context) {
    // An absent key and a stored null pointer fall together here, so both end in the error below
    // and callers get a non-null generator.
    std::shared_ptr<IdempotencyTokenGenerator> generator = context.get(kIdempotencyTokenGeneratorKey).value_or(nullptr);
    if (!generator) {
        throw ClientError::dataNotFound("No idempotency token generator in the operation's context.");
    }
    return generator;
}

ContextBuilder &
withIdempotencyTokenGenerator(ContextBuilder &builder, std::shared_ptr<IdempotencyTokenGenerator> value) {
    return builder.with(kIdempotencyTokenGeneratorKey, std::move(value));
}

} // namespace clientruntime
