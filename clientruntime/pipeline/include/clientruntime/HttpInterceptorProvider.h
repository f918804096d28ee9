#pragma once

#include "clientruntime/InterceptorProvider.h"

#include <memory>

namespace clientruntime {

// The provider of an interceptor of the HTTP operations; a configuration keeps these apart from the general
// InterceptorProviders and asks them after those. Any thread.
class HttpInterceptorProvider {
public:
    virtual ~HttpInterceptorProvider() = default;

    [[nodiscard]] virtual std::shared_ptr<ErasedInterceptor> create() = 0;
};

} // namespace clientruntime
