#pragma once

#include "app/IClientOptionWindowDelegate.h"

#include <memory>
#include <string>

namespace app {

class IQuorvelClientWindowManager;

// The client manager of session orchestration, as far as the application's windows use it.
class IQuorvelClientManager : public IClientOptionWindowDelegate {
public:
    [[nodiscard]] virtual std::shared_ptr<IQuorvelClientWindowManager> quorvelClientWindowManager() = 0;
    // |from|: the previous language's display name (empty when none was chosen); |to|: the chosen one's.
    virtual void changeLanguage(const std::string &from, const std::string &to) = 0;
};

} // namespace app
