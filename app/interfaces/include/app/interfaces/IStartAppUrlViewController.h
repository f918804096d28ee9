#pragma once

#include "app/interfaces/IViewController.h"

#include <string>

namespace app {

// The start-URL page, as the client manager holds it. Main thread only.
class IStartAppUrlViewController : public virtual IViewController {
public:
    virtual void updateStartUrl(const std::string &oldUrl, const std::string &newUrl) = 0;
};

} // namespace app
