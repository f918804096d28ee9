#pragma once

#include "app/interfaces/IViewController.h"

namespace app {

// The error page under "/error-page".
class IErrorPageViewController : public virtual IViewController {};

} // namespace app
