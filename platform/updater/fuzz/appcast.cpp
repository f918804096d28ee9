// libFuzzer target: an appcast feed as the update host serves it, and the choice of the update from it. Beyond the
// sanitizers' findings, the run stops when a text that is not a feed escapes as anything but the updater's error,
// when an item lacks what it must have, or when the update chosen is not newer than the running version.
#include "platform/updater/Appcast.h"
#include "platform/updater/UpdaterError.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace platform::updater;
    const std::string_view xml(reinterpret_cast<const char *>(data), size);
    try {
        const auto items = parseAppcast(xml);
        for (const auto &item : items) {
            if (item.enclosureUrl.empty() || item.version.empty()) {
                __builtin_trap();
            }
        }
        constexpr std::string_view running = "1.2.3";
        if (const auto best = bestUpdate(items, running); best && compareVersions(best->version, running) <= 0) {
            __builtin_trap();
        }
        for (const auto &item : items) {
            if (compareVersions(item.version, item.version) != 0) {
                __builtin_trap();
            }
        }
    } catch (const UpdaterError &) {
    }
    return 0;
}
