#include "app/catalog/CatalogImageLoader.h"

#include "app/interfaces/MainThreadRunner.h"

#include "platform/async/ThreadPool.h"
#include "platform/foundation/Url.h"
#include "platform/net/UrlSession.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <cctype>

namespace app {

bool loadCatalogImage(
    const std::shared_ptr<platform::net::UrlSession> &session,
    const std::string &url,
    std::function<void(std::shared_ptr<const platform::ui::Image>)> onImage) {
    auto parsed = platform::foundation::Url::parse(url);
    if (!session || !parsed || !parsed->host() || parsed->host()->empty()) {
        return false;
    }
    std::string scheme = parsed->scheme().value_or("");
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "https") {
        return false;
    }
    session->dataTask(
        platform::net::UrlRequest(*parsed),
        [onImage = std::move(onImage)](platform::net::UrlLoadResult result) mutable {
            if (result.error || !result.data) {
                return;
            }
            // Decoded on the shared pool: neither the main loop nor the session's one worker, which carries every
            // other transfer meanwhile, waits for a page of many icons to decode one after the other.
            platform::async::ThreadPool::shared().post(
                [onImage = std::move(onImage), data = std::move(*result.data)]() mutable {
                    auto image = platform::ui::Image::fromData(data);
                    if (!image) {
                        return;
                    }
                    runOnMainThread([onImage = std::move(onImage), image] { onImage(image); });
                });
        });
    return true;
}

} // namespace app
