#pragma once

#include "clientruntime/RetryQuota.h"
#include "clientruntime/RetryToken.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace clientruntime {

// The default strategy's token: the retries made, the cost the last retry took, and the quota it belongs to.
// Confined to its call, so not locked.
class DefaultRetryToken final : public RetryToken {
public:
    explicit DefaultRetryToken(std::shared_ptr<RetryQuota> quota) : quota_(std::move(quota)) {}

    [[nodiscard]] std::int64_t retryCount() const override { return retryCount_; }
    void setRetryCount(std::int64_t retryCount) { retryCount_ = retryCount; }
    [[nodiscard]] std::optional<std::int64_t> capacityAmount() const { return capacityAmount_; }
    void setCapacityAmount(std::optional<std::int64_t> capacityAmount) { capacityAmount_ = capacityAmount; }
    [[nodiscard]] const std::shared_ptr<RetryQuota> &quota() const { return quota_; }

private:
    std::int64_t retryCount_ = 0;
    std::optional<std::int64_t> capacityAmount_;
    const std::shared_ptr<RetryQuota> quota_;
};

} // namespace clientruntime
