#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform::net {
class UrlSession;
}
namespace platform::ui {
class Image;
}

namespace app {

// Fetches the catalog page's pictures (logo and application icons): https addresses only, over the given URL
// session, decoded off the main thread. |onImage| runs on the main thread with the picture, only when one came
// (an error, another scheme, a bad address or bytes that are no picture end silently). Returns whether a fetch
// started.
bool loadCatalogImage(
    const std::shared_ptr<platform::net::UrlSession> &session,
    const std::string &url,
    std::function<void(std::shared_ptr<const platform::ui::Image>)> onImage);

} // namespace app
