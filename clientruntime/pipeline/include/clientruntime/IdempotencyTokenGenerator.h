#pragma once

#include "clientruntime/AttributeKey.h"
#include "clientruntime/Context.h"
#include "clientruntime/ContextBuilder.h"

#include <memory>
#include <string>

namespace clientruntime {

// Makes the token that an operation's idempotency-token member gets when the caller leaves it out. Held by
// std::shared_ptr; any thread.
class IdempotencyTokenGenerator {
public:
    virtual ~IdempotencyTokenGenerator() = default;

    [[nodiscard]] virtual std::string generateToken() = 0;
};

// A new random UUID a call, in its canonical upper-case text of 36 characters.
struct DefaultIdempotencyTokenGenerator final : IdempotencyTokenGenerator {
    [[nodiscard]] std::string generateToken() override;
};

inline const AttributeKey<std::shared_ptr<IdempotencyTokenGenerator>>
    kIdempotencyTokenGeneratorKey("IdempotencyTokenGeneratorKey");

// "IdempotencyTokenGeneratorKey". Every operation that fills tokens stores one; a context without it throws
// ClientError::dataNotFound.
[[nodiscard]] std::shared_ptr<IdempotencyTokenGenerator> getIdempotencyTokenGenerator(const Context &context);
// Stores |value| under "IdempotencyTokenGeneratorKey", replacing an earlier one.
ContextBuilder &
withIdempotencyTokenGenerator(ContextBuilder &builder, std::shared_ptr<IdempotencyTokenGenerator> value);

} // namespace clientruntime
