/*
 * Appends stamped lines to a log file that can be replaced while in use. One mutex guards the
 * file, level and session id, so lines from several threads don't mix; until a file is open, lines
 * are dropped.
 */
#include "LibraryLog.h"

#include <chrono>
#include <ctime>
#include <utility>

namespace platform::pcoip::detail {

bool LibraryLog::open(const std::string &name, const std::string &folder, PCoIPEventLevel level) {
    if (name.empty() || name.find('/') != std::string::npos) {
        return false;
    }
    std::string path = (folder.empty() ? std::string(".") : folder) + "/" + name + ".log";
    // Opened before the lock is taken, so a failure leaves the earlier file in use.
    std::FILE *f = std::fopen(path.c_str(), "ae");
    if (f == nullptr) {
        return false;
    }
    std::lock_guard lock(mutex_);
    file_.reset(f);
    level_ = level;
    return true;
}

void LibraryLog::setLevel(PCoIPEventLevel level) {
    std::lock_guard lock(mutex_);
    level_ = level;
}

void LibraryLog::setSessionId(std::string sessionId) {
    std::lock_guard lock(mutex_);
    sessionId_ = std::move(sessionId);
}

void LibraryLog::write(PCoIPEventLevel level, std::string_view line) {
    std::lock_guard lock(mutex_);
    // A higher level means more detail, so lines above the set level are skipped.
    if (!file_ || level > level_) {
        return;
    }
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    // The precision bounds the text, as a string_view need not end in a zero.
    std::fprintf(
        file_.get(),
        "%s [%d] [%s] %.*s\n",
        stamp,
        static_cast<int>(level),
        sessionId_.c_str(),
        static_cast<int>(line.size()),
        line.data());
    std::fflush(file_.get());
}

} // namespace platform::pcoip::detail
