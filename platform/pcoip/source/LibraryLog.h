#pragma once

#include "platform/pcoip/pcoip_client.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace platform::pcoip::detail {

// The library's own log file: one line per event at or above its level, tagged with the session id. Secrets (the
// connection tag) are never handed to it. Any thread.
class LibraryLog {
public:
    // Opens <folder>/<name>.log for appending; false when it cannot be opened (the earlier file stays).
    bool open(const std::string &name, const std::string &folder, PCoIPEventLevel level);
    void setLevel(PCoIPEventLevel level);
    void setSessionId(std::string sessionId);
    void write(PCoIPEventLevel level, std::string_view line);

private:
    struct Closer {
        void operator()(std::FILE *f) const { std::fclose(f); }
    };
    std::mutex mutex_;
    std::unique_ptr<std::FILE, Closer> file_;
    PCoIPEventLevel level_ = PCOIP_EVENT_LEVEL_INFO;
    std::string sessionId_;
};

} // namespace platform::pcoip::detail
