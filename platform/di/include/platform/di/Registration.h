#pragma once

#include "platform/di/ObjectScope.h"

namespace platform::di {

// The handle a registration returns, to set its scope: container.registerService<IFoo>(...).inObjectScope(...).
class Registration {
public:
    explicit Registration(ObjectScope scope) : scope_(scope) {}
    Registration(const Registration &) = delete;
    Registration &operator=(const Registration &) = delete;

    Registration &inObjectScope(ObjectScope scope) {
        scope_ = scope;
        return *this;
    }
    [[nodiscard]] ObjectScope scope() const { return scope_; }

private:
    ObjectScope scope_;
};

} // namespace platform::di
