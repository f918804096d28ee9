#pragma once

#include "app/core/IViewController.h"

namespace app {

// The portal web page under "/pre-session". Main thread only.
class IPreSessionViewController : public virtual IViewController {};

} // namespace app
