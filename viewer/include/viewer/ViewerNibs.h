#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {
class View;
}

namespace viewer::nib {

// The viewer's view layouts, one builder per layout name. "StreamingTransitionView" is registered from the start;
// registering null removes a layout. Main thread only.
using ViewBuilder = std::function<std::shared_ptr<platform::ui::View>()>;
void registerViewNib(const std::string &name, ViewBuilder builder);
// The view the layout |name| builds, or null when there is no such layout or it builds nothing.
[[nodiscard]] std::shared_ptr<platform::ui::View> loadView(const std::string &name);

// The view of layout |name| when it is a T, else null.
template <class T> [[nodiscard]] std::shared_ptr<T> loadFromNib(const std::string &name) {
    return std::dynamic_pointer_cast<T>(loadView(name));
}

} // namespace viewer::nib
