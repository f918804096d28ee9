/*
 * Builds the client around one shared configuration, and turns the list operation into a lazy page
 * sequence that can be drained into a vector. The region constructor and makeDefault differ only
 * in where the configuration comes from; both end in the constructor that takes one.
 */
#include "clients/identitypool/OstrelIdentityClient.h"

namespace clients::identitypool {

// The member client is declared before config, so it is initialised first and reads the parameter
// while it still holds the configuration. Swapping the two declarations would move the parameter
// away first, leaving null to dereference here.
OstrelIdentityClient::OstrelIdentityClient(std::shared_ptr<Config> config)
    : client(std::make_shared<clientruntime::SdkHttpClient>(
          config->httpClientEngine(), config->httpClientConfiguration())),
      config(std::move(config)) {}

OstrelIdentityClient::OstrelIdentityClient(const std::string &region)
    : OstrelIdentityClient(Config::forRegion(region)) {}

platform::async::Task<std::shared_ptr<OstrelIdentityClient>> OstrelIdentityClient::makeDefault() {
    platform::async::Task<std::shared_ptr<Config>> making = Config::makeDefault();
    std::shared_ptr<Config> config = co_await making;
    co_return std::make_shared<OstrelIdentityClient>(std::move(config));
}

clientruntime::PaginatorSequence<ListIdentityPoolsInput, ListIdentityPoolsOutput>
OstrelIdentityClient::listIdentityPoolsPaginated(ListIdentityPoolsInput input) const {
    // The sequence keeps the client alive when the caller holds it by a shared pointer; a client on the stack
    // must outlive the sequence.
    std::shared_ptr<const OstrelIdentityClient> self = weak_from_this().lock();
    // Calls go through the raw pointer in either case, because self is empty when no shared
    // pointer owns the client.
    const OstrelIdentityClient *raw = this;
    return clientruntime::PaginatorSequence<ListIdentityPoolsInput, ListIdentityPoolsOutput>(
        std::move(input),
        [](const ListIdentityPoolsInput &page) { return page.nextToken; },
        [](const ListIdentityPoolsOutput &page) { return page.nextToken; },
        nullptr,
        [self = std::move(self), raw](ListIdentityPoolsInput page) { return raw->listIdentityPools(std::move(page)); });
}

platform::async::Task<std::vector<OstrelIdentityClientTypes::IdentityPoolShortDescription>>
identityPools(clientruntime::PaginatorSequence<ListIdentityPoolsInput, ListIdentityPoolsOutput> pages) {
    std::vector<OstrelIdentityClientTypes::IdentityPoolShortDescription> pools;
    auto iterator = pages.makeAsyncIterator();
    for (;;) {
        platform::async::Task<std::optional<ListIdentityPoolsOutput>> next = iterator.next();
        std::optional<ListIdentityPoolsOutput> page = co_await std::move(next);
        if (!page) {
            break;
        }
        // Pages holding 2, no list and 3 pools give a vector of 5.
        if (page->identityPools) {
            pools.insert(pools.end(), page->identityPools->begin(), page->identityPools->end());
        }
    }
    co_return pools;
}

} // namespace clients::identitypool

// The header declares this instantiation extern, so code including it emits no body of its own and
// links against this one.
template platform::async::Task<std::any> clients::common::detail::
    executeJSON11<clients::identitypool::EndpointParams, clients::identitypool::OstrelIdentityClientConfiguration>(
        clients::common::JSON11Client<clients::identitypool::OstrelIdentityClientConfiguration>,
        const clients::common::JSON11OperationTraits &,
        std::any);
