#pragma once

#include <any>
#include <string>
#include <vector>

namespace app {

// A name and a value handed to a page with a navigation; the receiver casts the value to what it expects
// (the error page's model is a std::shared_ptr<ErrorViewModel>).
struct NavParam {
    std::string Name;
    std::any Value;
};

using NavParams = std::vector<NavParam>;

} // namespace app
