/*
 * Collects a paginated listing into one vector, awaiting each page before asking for the next,
 * which keeps page order.
 */
#include "clients/identitypool/IdentityPools.h"

#include <optional>

namespace clients::identitypool {

platform::async::Task<std::vector<OstrelIdentityClientTypes::IdentityPoolShortDescription>>
identityPools(clientruntime::PaginatorSequence<ListIdentityPoolsInput, ListIdentityPoolsOutput> pages) {
    std::vector<OstrelIdentityClientTypes::IdentityPoolShortDescription> pools;
    auto iterator = pages.makeAsyncIterator();
    for (;;) {
        platform::async::Task<std::optional<ListIdentityPoolsOutput>> next = iterator.next();
        std::optional<ListIdentityPoolsOutput> page = co_await std::move(next);
        // An empty optional ends the sequence; a page that merely lacks a list is skipped and the
        // loop goes on.
        if (!page) {
            break;
        }
        if (page->identityPools) {
            pools.insert(pools.end(), page->identityPools->begin(), page->identityPools->end());
        }
    }
    co_return pools;
}

} // namespace clients::identitypool
