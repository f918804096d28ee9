#pragma once

#include "platform/async/Task.h"

#include <optional>
#include <string>

namespace protocols {

// The printer plug-in of an adapter: documents printed in the session, each known by its resource id. The
// asynchronous operations throw the library's error.
class Printer {
public:
    virtual ~Printer() = default;
    virtual void registerFilePrintedHandler() = 0;
    // The local path of the fetched document; none when the library reports none.
    virtual platform::async::Task<std::optional<std::string>> retrieveFile(std::string resourceId) = 0;
    virtual platform::async::Task<void> discardFile(std::string resourceId) = 0;
    virtual void stopRetrieveFile(const std::string &resourceId) = 0;
};

} // namespace protocols
