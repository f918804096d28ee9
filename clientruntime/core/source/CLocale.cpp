/*
 * Creates the C locale on the first call and returns that same handle afterwards.
 */
#include "clientruntime/CLocale.h"

namespace clientruntime {

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace clientruntime
