#pragma once

#include "clients/identitypool/OstrelIdentityClient.h"

#include "clientruntime/PaginatorSequence.h"

#include "platform/async/Task.h"

#include <vector>

namespace clients::identitypool {

// Every page's identity pools, in page order (a page without a list adds none); the first failing page's error
// is thrown and nothing returned.
[[nodiscard]] platform::async::Task<std::vector<OstrelIdentityClientTypes::IdentityPoolShortDescription>>
identityPools(clientruntime::PaginatorSequence<ListIdentityPoolsInput, ListIdentityPoolsOutput> pages);

} // namespace clients::identitypool
