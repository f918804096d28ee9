#pragma once

#include "app/interfaces/NavParam.h"

namespace app {

// A page that takes parameters in the modal window.
class IModalViewController {
public:
    virtual ~IModalViewController() = default;
    virtual void setNavParams(const NavParams &params) = 0;
};

} // namespace app
