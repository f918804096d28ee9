#pragma once

#include "clientruntime/Data.h"

#include <exception>

namespace clientruntime {

// A stream that is written piece by piece; held by std::shared_ptr.
class WriteableStream {
public:
    virtual ~WriteableStream() = default;

    // Appends |contentsOf|; may throw.
    virtual void write(const Data &contentsOf) = 0;
    // Marks the end of the data.
    virtual void close() = 0;
    // Marks the end of the data with a failure, which readers then receive.
    virtual void closeWithError(std::exception_ptr error) = 0;
};

} // namespace clientruntime
