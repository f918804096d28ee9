#pragma once

#include "clientruntime/Data.h"
#include "clientruntime/Document.h"

#include "platform/foundation/Value.h"

namespace clientruntime::json {

// The document of a JSON text (top-level scalars allowed): objects as StringMapDocument, arrays as ListDocument,
// every number as DoubleDocument, booleans, strings and null as theirs. Throws DocumentError::invalidJSONData for
// text that is not JSON and for arrays and objects nested deeper than 512 levels.
[[nodiscard]] Document makeDocument(const Data &data);

// The document of a parsed JSON value, by the same rules.
[[nodiscard]] Document makeDocument(const platform::foundation::Value &value);

} // namespace clientruntime::json
