/*
 * Builds the readable text of an updater error from a fixed phrase for its code and an optional
 * detail.
 */
#include "platform/updater/UpdaterError.h"

namespace platform::updater {

std::string UpdaterError::description() const {
    std::string text;
    // A code without a case here leaves the phrase empty, so a new code needs its own.
    switch (code_) {
        case Code::notConfigured:
            text = "the updater is not configured";
            break;
        case Code::appcastFailed:
            text = "the update feed could not be read";
            break;
        case Code::noUpdateFound:
            text = "no update found";
            break;
        case Code::downloadFailed:
            text = "download failed";
            break;
        case Code::extractionFailed:
            text = "extraction failed";
            break;
        case Code::installationFailed:
            text = "installation failed";
            break;
        case Code::installationNotOwned:
            text = "the installation is not owned by this user";
            break;
        case Code::installationCanceled:
            text = "installation canceled by the user";
            break;
    }
    // downloadFailed with detail "length" gives "download failed: length"; without a detail no
    // colon is added.
    return detail_.empty() ? text : text + ": " + detail_;
}

} // namespace platform::updater
