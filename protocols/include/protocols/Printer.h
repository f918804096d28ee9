#pragma once

#include "platform/async/Task.h"

#include <optional>
#include <string>

namespace protocols {

// Documents the remote session prints, announced by resource id and fetched as local files.
class Printer {
public:
    virtual ~Printer() = default;

    virtual void registerFilePrintedHandler() = 0;
    // The local file the document was written to; none when the library names none. Throws the library's error.
    virtual platform::async::Task<std::optional<std::string>> retrieveFile(std::string resourceId) = 0;
    virtual platform::async::Task<void> discardFile(std::string resourceId) = 0;
    virtual void stopRetrieveFile(const std::string &resourceId) = 0;
};

} // namespace protocols
