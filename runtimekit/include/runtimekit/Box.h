#pragma once

#include "runtimekit/RetainedByC.h"

#include <utility>

namespace runtimekit {

// A stable address for a C user-data pointer to a value, a closure or a continuation that cannot fail.
template <typename T> class Box : public RetainedByC<Box<T>> {
public:
    explicit Box(T contents) : contents(std::move(contents)) {}

    T contents;
};

} // namespace runtimekit
