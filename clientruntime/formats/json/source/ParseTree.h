#pragma once

#include "clientruntime/Data.h"
#include "clientruntime/Document.h"
#include "clientruntime/json/Reader.h"

#include <memory>

namespace clientruntime::json::detail {

struct ParsedTree {
    enum class Outcome { parsed, malformed, tooDeep };
    Outcome outcome = Outcome::malformed;
    std::shared_ptr<Reader> root; // when parsed
};

// The reader tree of non-empty |data|, built from the parser's events; no exception for text that is not JSON or
// nests too deep. JSONError::unknownJSONContent for a binary value.
[[nodiscard]] ParsedTree parseTree(const Data &data);

// The document of a present node and everything below it.
[[nodiscard]] Document documentOf(const Reader &reader);

} // namespace clientruntime::json::detail
