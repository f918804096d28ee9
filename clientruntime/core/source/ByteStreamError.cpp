/*
 * Turns a stream error into text: the two chunked-body cases return the message stored in the
 * error, the other two a fixed sentence.
 */
#include "clientruntime/ByteStreamError.h"

namespace clientruntime {

std::string ByteStreamError::description() const {
    switch (case_) {
        case Case::invalidStreamTypeForChunkedBody:
        case Case::streamDoesNotConformToChunkedStream:
            return message_;
        case Case::streamNotSeeakble:
            return "The stream is not seekable.";
        case Case::streamClosedOrEmpty:
            return "The stream is closed or empty.";
    }
    return message_;
}

} // namespace clientruntime
