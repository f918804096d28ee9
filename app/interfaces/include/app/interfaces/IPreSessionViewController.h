#pragma once

#include "app/interfaces/IViewController.h"

namespace app {

// The portal web page under "/pre-session". Main thread only.
class IPreSessionViewController : public virtual IViewController {};

} // namespace app
