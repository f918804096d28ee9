#pragma once

#include "platform/foundation/SerializationError.h"

namespace platform::foundation {

// A failed XML encoding or decoding of a record.
using XmlSerializationError = SerializationError<RecordFormat::xml>;

} // namespace platform::foundation
