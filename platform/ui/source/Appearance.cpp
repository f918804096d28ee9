/*
 * Holds one process-wide observable appearance, built as light on first use and returned by
 * reference.
 */
#include "platform/ui/Appearance.h"

namespace platform::ui {

platform::async::Observable<Appearance> &effectiveAppearance() {
    static platform::async::Observable<Appearance> appearance(Appearance::light);
    return appearance;
}

} // namespace platform::ui
