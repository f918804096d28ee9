#pragma once

#include <locale.h>

namespace clientruntime {

// The "C" locale, made once: wire numbers are read with strtod_l and strtof_l in it, whatever locale the process
// runs in.
[[nodiscard]] locale_t cLocale();

} // namespace clientruntime
