// libFuzzer target: both splitters take any text, failing only with HeaderDeserializationError; a list split from
// it, quoted and joined by "," again, splits back to the same list (an empty last element aside, which a trailing
// comma cannot carry).
#include "clientruntime/HeaderDeserializationError.h"
#include "clientruntime/HeaderListValues.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace clientruntime;
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        (void)splitHttpDateHeaderListValues(text);
    } catch (const HeaderDeserializationError &) {
    }
    std::optional<std::vector<std::string>> list;
    try {
        list = splitHeaderListValues(text);
    } catch (const HeaderDeserializationError &) {
        return 0;
    }
    std::string joined;
    for (std::size_t i = 0; i < list->size(); ++i) {
        joined += (i == 0 ? "" : ",") + quoteHeaderValue((*list)[i]);
    }
    if (!list->empty() && list->back().empty()) {
        list->pop_back();
    }
    if (splitHeaderListValues(joined) != list) {
        __builtin_trap();
    }
    return 0;
}
