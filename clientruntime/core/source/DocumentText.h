#pragma once

#include "clientruntime/ShapeType.h"

#include <string>
#include <string_view>

namespace clientruntime::detail {

// The name of the typed document of |type| ("IntegerDocument" for integer); "Document" for a type no typed
// document has.
[[nodiscard]] std::string_view documentName(ShapeType type);

// The word that overflow messages of |type| begin with: "Int ", "Long ", "BigInteger ", "Short ", "Byte ",
// "Double ", "BigDecimal ", "Float ".
[[nodiscard]] std::string_view kindWord(ShapeType type);

// shortestText of |value| (as a float when |single|), whole values with ".0": "128.0", "0.1", "1e+300", "inf".
[[nodiscard]] std::string floatingText(double value, bool single);

} // namespace clientruntime::detail
